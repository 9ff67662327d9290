#include "config/xml_element.h"

#include <tinyxml.h>

#include "platform/error.h"
#include "platform/os_info.h"
#include "platform/text.h"
#include "session/variables.h"

namespace {

// The loaders take the document as const; the reads hung on it belong to the caller.
ElementReads* ReadsOf(const TiXmlElement* element) {
  return static_cast<ElementReads*>(const_cast<void*>(element->GetUserData()));
}

}  // namespace

std::wstring XmlAttribute(const TiXmlElement* element, const char* name) {
  if (ElementReads* reads = ReadsOf(element)) {
    reads->loaded = true;
    // The pointer is kept and not the characters, so a name built at run time would have to
    // outlive the record.
    reads->attributes.push_back(name);
  }
  return Utf8ToWide(element->Attribute(name));
}

void ReadAttribute(const TiXmlElement* element, const char* name, std::wstring& target) {
  target = XmlAttribute(element, name);
}

bool ExpandedBool(const TiXmlElement* element, const char* name, bool default_value) {
  return ParseBool(ExpandAllVariables(XmlAttribute(element, name)), default_value);
}

int32_t ExpandedOsCode(const TiXmlElement* element, const char* name) {
  return OsCodeFromName(ExpandAllVariables(XmlAttribute(element, name)));
}

void ReadAttributes(const TiXmlElement* element, AttributeModel& model, const AttributeRead* reads, size_t count) {
  for (const AttributeRead* read = reads; read != reads + count; ++read) {
    switch (read->kind) {
      case AttributeRead::kText:
        ReadAttribute(element, read->name, model.*read->text);
        break;
      case AttributeRead::kFlagOn:
      case AttributeRead::kFlagOff:
        model.*read->flag = ExpandedBool(element, read->name, read->kind == AttributeRead::kFlagOn);
        break;
      case AttributeRead::kFlagAsWritten:
        model.*read->flag = ParseBool(XmlAttribute(element, read->name), false);
        break;
      case AttributeRead::kOsCode:
        model.*read->number = ExpandedOsCode(element, read->name);
        break;
      case AttributeRead::kPosition:
        model.*read->position = ParsePosition(XmlAttribute(element, read->name));
        break;
    }
  }
}

std::wstring XmlName(const TiXmlElement* element) { return Utf8ToWide(element->Value()); }

void ExpectNode(const TiXmlElement* element, const wchar_t* name) {
  const std::wstring expected = Concat({"Expected '", name, "' node"});
  if (element == nullptr) ThrowError(expected);
  // Noted before the name is compared, so an element refused for its name still counts as taken
  // up.
  if (ElementReads* reads = ReadsOf(element)) reads->loaded = true;
  const std::wstring actual = XmlName(element);
  if (actual != name) ThrowError({expected, ", got '", actual, "'"});
}
