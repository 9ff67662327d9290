/*
 * Answers whether a directory exists, fixing the path in Load but looking at the disk anew on each
 * IsInstalled call.
 */
#include "config/installed_check_directory.h"

#include "config/xml_element.h"
#include "platform/files.h"
#include "session/log.h"
#include "session/variables.h"

void InstalledCheckDirectory::Load(const TiXmlElement* element) {
  path = ExpandAllVariables(XmlAttribute(element, "path"));
  LogLine({"Loaded 'directory' installed check '", path, "'"});
}

bool InstalledCheckDirectory::IsInstalled() const { return DirectoryExists(path); }
