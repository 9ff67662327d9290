// Reading the configuration document: every model class loads itself from its XML
// element through Load, and reads attributes as wide text through these helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
