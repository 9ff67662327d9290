// What the loader reads of a configuration document, element by element. The document's
// root is loaded once more, as the bootstrapper loads it, with an ElementReads hung on
// every element; whatever it never asks for is what the bootstrapper ignores without a
// word: a misspelt attribute, an attribute of another component type, an element where
// none is read (a stray `embedfile` directly in a configuration).
//
// Guarantees:
// - The rules are the loader's own: nothing here lists attribute names.
// - The document is left as it was: the user data is cleared again, also when the load
//   throws; a load failure propagates with the loader's message.
// - Namespace declarations (xmlns, xmlns:*) and "xsi:" attributes, which serve schema-
//   aware editors, are not the loader's and are never reported.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "config/xml_element.h"

class TiXmlDocument;

// Every element of the document in document order, with what a load of the root asked
// of it. The load writes log lines and sets what a load sets, as the bootstrapper's does.
std::vector<std::pair<const TiXmlElement*, ElementReads>> RecordReads(const TiXmlDocument& document);

struct UnreadItem {
  int row = 0;  // 1-based, of the attribute or the element
  int column = 0;
  bool is_element = false;
  std::wstring name;        // of the attribute or the element
  std::wstring owner;       // the element the attribute is on, or the element's parent: <component type="cmd">
  std::wstring suggestion;  // for an attribute: a name the loader reads there that is one or two edits away
};

// The attributes and elements the loader does not read, in document order. Below an
// element that is not read, nothing more is reported.
std::vector<UnreadItem> FindUnreadItems(const TiXmlDocument& document);

// Whether the loader asked the element for the attribute.
bool WasRead(const ElementReads& reads, const char* name);
// The element as a reader finds it in the document: <component type="cmd">, or "the
// document" for none.
std::wstring DescribeElement(const TiXmlElement* element);

// Where the loader's refusal of a document lies.
struct LoadFailure {
  std::wstring message;  // the loader's
  int row = 0;           // of the attribute the refusal is about, else of its element
  int column = 0;
};

// Loads the root as the bootstrapper does; false when that works. Else |failure| gets the
// message and its place: the element is the last in document order whose removal
// changes the refusal (the refusal is about it or its content), and the attribute the
// last one the loader read there, when the element has it and the message holds its
// value. A failure that no element explains is placed at the root.
bool FindLoadFailure(const TiXmlDocument& document, LoadFailure& failure);
