#include "config/msp_component.h"

#include "app/session.h"
#include "app/singletons.h"
#include "app/variables.h"
#include "config/xml_element.h"

MspComponent::MspComponent() : WindowsInstallerComponent(ComponentTypeMsp, L"msiexec.exe") {}

void MspComponent::Load(const TiXmlElement* element) {
  ReadAttribute(element, "patch", patch);
  ReadAttribute(element, "package", package);
  ReadAttribute(element, "cmdparameters", cmdparameters);
  ReadAttribute(element, "cmdparameters_silent", cmdparameters_silent);
  ReadAttribute(element, "cmdparameters_basic", cmdparameters_basic);
  ReadAttribute(element, "uninstall_patch", uninstall_patch);
  ReadAttribute(element, "uninstall_package", uninstall_package);
  ReadAttribute(element, "uninstall_cmdparameters", uninstall_cmdparameters);
  ReadAttribute(element, "uninstall_cmdparameters_silent", uninstall_cmdparameters_silent);
  ReadAttribute(element, "uninstall_cmdparameters_basic", uninstall_cmdparameters_basic);
  WindowsInstallerComponent::Load(element);
}

std::wstring MspComponent::GetCommandLine() const {
  std::wstring line = L"msiexec";
  std::wstring parameters;
  switch (Session().sequence) {
    case SequenceInstall: {
      line.append(L" /p ").append(QuotedPath(ExpandAllVariables(patch), true));
      const std::wstring target = ExpandAllVariables(package);
      if (!target.empty()) line.append(L" /a ").append(QuotedPath(target, true));
      parameters = SelectByUILevel(ExpandAllVariables(cmdparameters), ExpandAllVariables(cmdparameters_silent),
                                   ExpandAllVariables(cmdparameters_basic));
      break;
    }
    case SequenceUninstall: {
      parameters = SelectByUILevel(ExpandAllVariables(uninstall_cmdparameters),
                                   ExpandAllVariables(uninstall_cmdparameters_silent),
                                   ExpandAllVariables(uninstall_cmdparameters_basic));
      std::wstring removed = ExpandAllVariables(uninstall_patch);
      if (removed.empty()) removed = ExpandAllVariables(patch);
      line.append(L" /uninstall ").append(QuotedPath(removed, true));
      const std::wstring target = ExpandAllVariables(uninstall_package);
      if (!target.empty()) line.append(L" /package ").append(QuotedPath(target, true));
      break;
    }
    default:
      ThrowUnsupportedSequence();
  }
  return AppendTail(line, parameters);
}
