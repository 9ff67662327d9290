#include "config/embed_file.h"

#include "app/log.h"
#include "app/variables.h"
#include "config/xml_element.h"

void EmbedFile::Load(const TiXmlElement* element) {
  ExpectNode(element, L"embedfile");
  sourcefilepath = XmlAttribute(element, "sourcefilepath");
  targetfilepath = XmlAttribute(element, "targetfilepath");
  LogLine(L"Read 'embedfile', source=" + ExpandAllVariables(sourcefilepath) +
          L", target=" + ExpandAllVariables(targetfilepath));
}

void EmbedFolder::Load(const TiXmlElement* element) {
  ExpectNode(element, L"embedfolder");
  sourcefolderpath = XmlAttribute(element, "sourcefolderpath");
  targetfolderpath = XmlAttribute(element, "targetfolderpath");
  LogLine(L"Read 'embedfolder', source=" + ExpandAllVariables(sourcefolderpath) +
          L", target=" + ExpandAllVariables(targetfolderpath));
}
