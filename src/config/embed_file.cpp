#include "config/embed_file.h"

#include "app/log.h"
#include "app/variables.h"
#include "config/xml_element.h"

void EmbedFile::Load(const TiXmlElement* element) {
  ExpectNode(element, L"embedfile");
  ReadAttribute(element, "sourcefilepath", sourcefilepath);
  ReadAttribute(element, "targetfilepath", targetfilepath);
  LogLine({"Read 'embedfile', source=", ExpandAllVariables(sourcefilepath), ", target=",
           ExpandAllVariables(targetfilepath)});
}

void EmbedFolder::Load(const TiXmlElement* element) {
  ExpectNode(element, L"embedfolder");
  ReadAttribute(element, "sourcefolderpath", sourcefolderpath);
  ReadAttribute(element, "targetfolderpath", targetfolderpath);
  LogLine({"Read 'embedfolder', source=", ExpandAllVariables(sourcefolderpath), ", target=",
           ExpandAllVariables(targetfolderpath)});
}
