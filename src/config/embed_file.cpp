#include "config/embed_file.h"

#include "config/xml_element.h"
#include "session/log.h"
#include "session/variables.h"

void EmbedFile::Load(const TiXmlElement* element) {
  ExpectNode(element, L"embedfile");
  ReadAttribute(element, "sourcefilepath", sourcefilepath);
  ReadAttribute(element, "targetfilepath", targetfilepath);
  LogLine({L"Read 'embedfile', source=", ExpandAllVariables(sourcefilepath), L", target=",
           ExpandAllVariables(targetfilepath)});
}

void EmbedFolder::Load(const TiXmlElement* element) {
  ExpectNode(element, L"embedfolder");
  ReadAttribute(element, "sourcefolderpath", sourcefolderpath);
  ReadAttribute(element, "targetfolderpath", targetfolderpath);
  LogLine({L"Read 'embedfolder', source=", ExpandAllVariables(sourcefolderpath), L", target=",
           ExpandAllVariables(targetfolderpath)});
}
