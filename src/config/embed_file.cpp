/*
 * Reads the source and target paths of embedded files and folders through one shared routine that
 * differs only in node and attribute names.
 */
#include "config/embed_file.h"

#include "config/xml_element.h"
#include "session/log.h"
#include "session/variables.h"

namespace {

// Both entries are a source and a target, read and logged alike.
void LoadEntry(const TiXmlElement* element, const wchar_t* node, const char* source_name, std::wstring& source,
               const char* target_name, std::wstring& target) {
  ExpectNode(element, node);
  ReadAttribute(element, source_name, source);
  ReadAttribute(element, target_name, target);
  // Variables are expanded for the log line only; the members keep the raw text. An expansion that
  // throws here ends the load, with both members already set.
  LogLine({"Read '", node, "', source=", ExpandAllVariables(source), ", target=", ExpandAllVariables(target)});
}

}  // namespace

void EmbedFile::Load(const TiXmlElement* element) {
  LoadEntry(element, L"embedfile", "sourcefilepath", sourcefilepath, "targetfilepath", targetfilepath);
}

void EmbedFolder::Load(const TiXmlElement* element) {
  LoadEntry(element, L"embedfolder", "sourcefolderpath", sourcefolderpath, "targetfolderpath", targetfolderpath);
}
