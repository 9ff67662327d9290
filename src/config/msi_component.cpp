#include "config/msi_component.h"

#include "config/xml_element.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

MsiComponent::MsiComponent() : WindowsInstallerComponent(ComponentTypeMsi) {}

void MsiComponent::Load(const TiXmlElement* element) {
  ReadAttribute(element, "package", package);
  cmdparameters.Load(element, "cmdparameters", "cmdparameters_silent", "cmdparameters_basic");
  ReadAttribute(element, "uninstall_package", uninstall_package);
  uninstall_cmdparameters.Load(element, "uninstall_cmdparameters", "uninstall_cmdparameters_silent",
                               "uninstall_cmdparameters_basic");
  WindowsInstallerComponent::Load(element);
}

std::wstring MsiComponent::GetCommandLine() const {
  std::wstring line = L"msiexec";
  std::wstring path;
  std::wstring parameters;
  switch (Session().sequence) {
    case SequenceInstall:
      path = ExpandAllVariables(package);
      parameters = cmdparameters.Expand();
      line += L" /i";
      break;
    case SequenceUninstall:
      path = ExpandAllVariables(uninstall_package);
      if (path.empty()) path = ExpandAllVariables(package);
      parameters = uninstall_cmdparameters.Expand();
      line += L" /x";
      break;
    default:
      ThrowUnsupportedSequence(Session().sequence);
  }
  line.append(L" ").append(QuotedPath(path, true));
  LogLine({"-- Package: ", path});
  if (!parameters.empty()) LogLine({"-- Additional command-line parameters: ", parameters});
  return AppendTail(line, parameters);
}
