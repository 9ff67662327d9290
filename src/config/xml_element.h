// Reading the configuration document: every model class loads itself from its XML
// element through Load, and reads attributes as wide text through these helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/position.h"

class TiXmlElement;

// What the loader asked of one element. A caller that wants to know what a load reads
// (corvane-pack's /Validate, the schema test) hangs one on an element as its TinyXML
// user data before the load; XmlAttribute and ExpectNode then fill it. Elements without
// one are read as usual.
struct ElementReads {
  bool loaded = false;                  // the loader took the element up
  std::vector<const char*> attributes;  // every name asked for (literals), repeats included
};

// The value of an attribute converted from UTF-8; an absent attribute reads as empty text.
std::wstring XmlAttribute(const TiXmlElement* element, const char* name);
// The same into a member: one call per attribute, without a temporary to move and free
// at every one of the many attributes a Load reads.
void ReadAttribute(const TiXmlElement* element, const char* name, std::wstring& target);
// The attribute after ExpandAllVariables, read by ParseBool with the default for empty text.
bool ExpandedBool(const TiXmlElement* element, const char* name, bool default_value);
// The attribute after ExpandAllVariables, read by OsCodeFromName.
int32_t ExpandedOsCode(const TiXmlElement* element, const char* name);
// The element's name as wide text.
std::wstring XmlName(const TiXmlElement* element);
// Throws "Expected '<name>' node" for an absent element and
// "Expected '<name>' node, got '<other>'" for an element of another name.
void ExpectNode(const TiXmlElement* element, const wchar_t* name);

// The classes whose Load reads attributes from a table of AttributeReads derive from it,
// so that a member of any of them is named by one pointer type.
class AttributeModel {};

// Marks the reads of a table that are not expanded before they are parsed.
enum AsWritten { kAsWritten };
// Marks the reads of a table that name an operating system.
enum OsCodeRead { kOsCodeRead };

// One attribute of a table, read into a member of the model as the call of its kind:
// ReadAttribute for text; ExpandedBool with the default for a flag (ParseBool of the
// text as read for one marked kAsWritten, whose default is false); ExpandedOsCode;
// ParsePosition of the text as read. A table costs a few bytes a row where one call
// per attribute costs about twenty.
struct AttributeRead {
  enum Kind : uint8_t { kText, kFlagOn, kFlagOff, kFlagAsWritten, kOsCode, kPosition };

  template <typename Model>
  constexpr AttributeRead(const char* name, std::wstring Model::*member)
      : name(name), kind(kText), text(static_cast<std::wstring AttributeModel::*>(member)) {}
  template <typename Model>
  constexpr AttributeRead(const char* name, bool Model::*member, bool default_value)
      : name(name), kind(default_value ? kFlagOn : kFlagOff), flag(static_cast<bool AttributeModel::*>(member)) {}
  template <typename Model>
  constexpr AttributeRead(const char* name, bool Model::*member, AsWritten)
      : name(name), kind(kFlagAsWritten), flag(static_cast<bool AttributeModel::*>(member)) {}
  template <typename Model>
  constexpr AttributeRead(const char* name, int32_t Model::*member, OsCodeRead)
      : name(name), kind(kOsCode), number(static_cast<int32_t AttributeModel::*>(member)) {}
  template <typename Model>
  constexpr AttributeRead(const char* name, Position Model::*member)
      : name(name), kind(kPosition), position(static_cast<Position AttributeModel::*>(member)) {}

  const char* name;
  Kind kind;
  union {
    std::wstring AttributeModel::*text;
    bool AttributeModel::*flag;
    int32_t AttributeModel::*number;
    Position AttributeModel::*position;
  };
};

// Reads the rows in order, as the calls one after the other would (a failing read
// throws, and the rows after it stay unread).
void ReadAttributes(const TiXmlElement* element, AttributeModel& model, const AttributeRead* reads, size_t count);
template <size_t N>
void ReadAttributes(const TiXmlElement* element, AttributeModel& model, const AttributeRead (&reads)[N]) {
  ReadAttributes(element, model, reads, N);
}
