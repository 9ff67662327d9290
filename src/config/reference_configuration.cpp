#include "config/reference_configuration.h"

#include <tinyxml.h>

#include "config/download_dialog.h"
#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/variables.h"

void ReferenceConfiguration::Load(const TiXmlElement* element) {
  for (const TiXmlElement* child = element ? element->FirstChildElement() : nullptr; child != nullptr;
       child = child->NextSiblingElement()) {
    const std::wstring name = XmlName(child);
    if (name == L"configfile") {
      ReadAttribute(child, "filename", filename);
    } else if (name == L"downloaddialog") {
      // Named after the file as far as it is known here, so order matters in the document.
      auto dialog = MakeShared<DownloadDialog>(ExpandAllVariables(filename));
      dialog->Load(child);
      download_dialog = dialog;
    } else {
      ThrowError({"Unexpected node '", name, "'"});
    }
  }
  Configuration::Load(element);
  const std::wstring file_name = ExpandAllVariables(filename);
  // In an offline layout the document's files go under its file name: the path is this
  // machine's, the name is the document's.
  if (download_dialog) download_dialog->layout_name = GetFileNamePart(file_name);
  LogLine({"Loaded 'reference' configuration '", file_name, "'"});
}

std::wstring ReferenceConfiguration::ToString(int indent) const {
  // A negative indent counts as 0; cast to size_t it would ask for an enormous string.
  std::wstring text = Concat({std::wstring(static_cast<size_t>(indent < 0 ? 0 : indent), L' '), "Reference ",
                              Configuration::ToString(indent)});
  if (download_dialog) text.append(L"\r\n").append(download_dialog->ToString(indent + 1));
  return text;
}
