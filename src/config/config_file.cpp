#include "config/config_file.h"

#include <algorithm>
#include <utility>

#include "config/install_configuration.h"
#include "config/reference_configuration.h"
#include "config/xml_element.h"
#include "config/xml_source.h"
#include "platform/error.h"
#include "platform/resource_data.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/ui_level_setting.h"
#include "session/variables.h"

void Schema::Load(const TiXmlElement* element) {
  ExpectNode(element, L"schema");
  ReadAttribute(element, "version", version);
  ReadAttribute(element, "generator", generator);
  LogLine({"Loaded schema: version=", version, ", generator=", generator});
}

void FileAttribute::Load(const TiXmlElement* element) {
  ExpectNode(element, L"fileattribute");
  ReadAttribute(element, "name", name);
  ReadAttribute(element, "value", value);
  LogLine({"Read file attribute: name=", ExpandAllVariables(name), ", value=", ExpandAllVariables(value)});
}

void FileAttributes::Load(const TiXmlElement* element) {
  ExpectNode(element, L"fileattributes");
  for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const std::wstring child_name = XmlName(child);
    if (child_name != L"fileattribute") ThrowError({"Unexpected node '", child_name, "'"});
    auto attribute = MakeShared<FileAttribute>();
    attribute->Load(child);
    attributes[ExpandAllVariables(attribute->name)] = attribute;
  }
  LogLine({"Read ", NumberText(attributes.size()), " file attribute(s)"});
}

namespace {

shared_any<Configuration> CreateConfiguration(const std::wstring& type) {
  // The comparison is exact, so "Install" is refused, and so is a configuration element without a
  // type.
  if (type == L"install") return MakeAs<Configuration, InstallConfiguration>();
  if (type == L"reference") return MakeAs<Configuration, ReferenceConfiguration>();
  ThrowError({"Invalid configuration type '", type, "'"});
}

}  // namespace

void Configurations::Load(const TiXmlElement* element) {
  ExpectNode(element, L"configurations");
  ui_level = UILevelFromName(XmlAttribute(element, "ui_level"));
  lcid_type = LcidTypeFromName(XmlAttribute(element, "lcid_type"));
  // Read in this order: a failure is placed at the last attribute read (document_reads.h).
  static constexpr AttributeRead kReads[] = {
      {"fileversion", &Configurations::fileversion},
      {"productversion", &Configurations::productversion},
      {"log_enabled", &Configurations::log_enabled, kAsWritten},
      {"log_file", &Configurations::log_file},
      {"show_language_selector", &Configurations::show_language_selector, kAsWritten},
      {"language_selector_title", &Configurations::language_selector_title},
      {"language_selector_ok", &Configurations::language_selector_ok},
      {"language_selector_cancel", &Configurations::language_selector_cancel},
      {"configuration_no_match_message", &Configurations::configuration_no_match_message},
  };
  ReadAttributes(element, *this, kReads);

  for (const TiXmlNode* node = element->FirstChild(); node != nullptr; node = node->NextSibling()) {
    const TiXmlElement* child = node->ToElement();
    if (child == nullptr) continue;
    const std::wstring name = XmlName(child);
    if (name == L"configuration") {
      shared_any<Configuration> configuration = CreateConfiguration(XmlAttribute(child, "type"));
      configuration->Load(child);
      configurations.push_back(configuration);
    } else if (name == L"schema") {
      schema.Load(child);
    } else if (name == L"fileattributes") {
      fileattributes.Load(child);
    } else {
      ThrowError({"Unexpected node '", name, "'"});
    }
  }
  LogLine({"--- Read ", NumberText(configurations.size()), " configuration(s)"});
}

std::wstring Configurations::ToString() const {
  std::wstring text;
  for (const auto& configuration : configurations) text += configuration->ToString(0);
  return text;
}

bool Configurations::HasSupportedConfiguration(uint32_t lcid) const {
  for (const auto& configuration : configurations) {
    if (configuration->IsSupported(lcid)) return true;
  }
  return false;
}

std::vector<shared_any<Configuration>> Configurations::GetSupportedConfigurations(uint32_t lcid,
                                                                                  InstallSequence sequence) const {
  if (lcid == 0) lcid = GetLcid(lcid_type);
  LogLine({"-- Loading supported configurations (lcid=", NumberText(lcid), ")"});
  // Checked before the walk, so that a bad sequence fails even when nothing fits.
  if (sequence != SequenceInstall && sequence != SequenceUninstall) ThrowUnsupportedSequence(sequence);
  std::vector<shared_any<Configuration>> result;
  for (const auto& configuration : configurations) {
    if (!configuration->IsSupported(lcid)) continue;
    result.push_back(configuration);
  }
  // An uninstall takes them last to first.
  if (sequence == SequenceUninstall) std::reverse(result.begin(), result.end());
  return result;
}

void ConfigFile::Parse(ByteBuffer buffer, const std::wstring& error_prefix) {
  XmlSourceProblem problem = ConvertToUtf8(buffer);
  // The pointer is taken after the conversion, which can rewrite the buffer and move its storage;
  // an earlier one could dangle.
  const char* text = reinterpret_cast<const char*>(buffer.data());
  // Nesting is measured before TinyXML sees the text, because its parser calls itself for each
  // level and a very deep document could exhaust the stack. A failed conversion skips this test
  // and keeps its own description.
  if (problem.description.empty()) problem = FindTooDeepNesting(text);
  if (!problem.description.empty()) ThrowError({error_prefix, DescribeXmlProblem(problem)});
  // The parser detects the encoding itself: a UTF-8 byte-order mark or a declaration.
  document_.Parse(text, nullptr, TIXML_ENCODING_UNKNOWN);
  // TinyXML does not throw on malformed text but records an error, so without this test a broken
  // tree would go on to Load.
  if (document_.Error()) {
    // TinyXML reports the 0-based location plus one, and row 0 when it has none.
    ThrowError({error_prefix, DescribeXmlProblem({AnsiToWide(document_.ErrorDesc()), document_.ErrorRow(),
                                                  document_.ErrorCol(), true})});
  }
}

void ConfigFile::LoadFile(const std::wstring& path) {
  LogLine({"Loading configuration file: ", path});
  ByteBuffer buffer = ReadWholeFile(path);
  // Noted before the zero byte is added, since after that the buffer is never empty.
  const bool empty = buffer.empty();
  buffer.push_back(0);
  LogLine({"Parsing: ", FormatBytes(static_cast<uint32_t>(buffer.size()))});
  if (empty) ThrowError({"Error loading file: ", path, ", file is empty"});
  Parse(std::move(buffer), L"Error loading configuration: ");
  // The objects are built by the same Load for files and resources; a document without a root
  // element passes nullptr.
  Load(document_.RootElement());
  file_name = path;
}

void ConfigFile::LoadResource(const std::wstring& type, const std::wstring& name, HMODULE module) {
  ByteBuffer buffer = LoadResourceData(module, type, name);
  // Resource data carries its length separately, while the parser reads up to a zero byte, so one
  // is added.
  buffer.push_back(0);
  // The message has always lacked the quote after the name.
  Parse(std::move(buffer), Concat({"Error parsing '", name, " resource: "}));
  LogLine({"Loaded configuration from embedded resource '", name, "'"});
  Load(document_.RootElement());
  // The prefix marks that the document came from a resource, so this text must not be used as a
  // path.
  file_name = Concat({"Resource: ", name});
}
