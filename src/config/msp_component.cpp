#include "config/msp_component.h"

#include "config/xml_element.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

MspComponent::MspComponent() : WindowsInstallerComponent(ComponentTypeMsp) {}

void MspComponent::Load(const TiXmlElement* element) {
  ReadAttribute(element, "patch", patch);
  ReadAttribute(element, "package", package);
  cmdparameters.Load(element, "cmdparameters", "cmdparameters_silent", "cmdparameters_basic");
  ReadAttribute(element, "uninstall_patch", uninstall_patch);
  ReadAttribute(element, "uninstall_package", uninstall_package);
  uninstall_cmdparameters.Load(element, "uninstall_cmdparameters", "uninstall_cmdparameters_silent",
                               "uninstall_cmdparameters_basic");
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
      parameters = cmdparameters.Expand();
      break;
    }
    case SequenceUninstall: {
      parameters = uninstall_cmdparameters.Expand();
      std::wstring removed = ExpandAllVariables(uninstall_patch);
      if (removed.empty()) removed = ExpandAllVariables(patch);
      line.append(L" /uninstall ").append(QuotedPath(removed, true));
      const std::wstring target = ExpandAllVariables(uninstall_package);
      if (!target.empty()) line.append(L" /package ").append(QuotedPath(target, true));
      break;
    }
    default:
      ThrowUnsupportedSequence(Session().sequence);
  }
  return AppendTail(line, parameters);
}
