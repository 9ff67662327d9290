#include "config/cmd_component.h"

#include "config/xml_element.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "session/variables.h"

CmdComponent::CmdComponent() : ProcessComponent(ComponentTypeCmd) {}

void CmdComponent::Load(const TiXmlElement* element) {
  ReadAttribute(element, "command", command);
  ReadAttribute(element, "command_silent", command_silent);
  ReadAttribute(element, "command_basic", command_basic);
  ReadAttribute(element, "uninstall_command", uninstall_command);
  ReadAttribute(element, "uninstall_command_silent", uninstall_command_silent);
  ReadAttribute(element, "uninstall_command_basic", uninstall_command_basic);
  ReadAttribute(element, "returncodes_success", returncodes_success);
  ReadAttribute(element, "returncodes_reboot", returncodes_reboot);
  ProcessComponent::Load(element);
}

std::wstring CmdComponent::GetCommandLine() const {
  std::wstring line;
  switch (Session().sequence) {
    case SequenceInstall:
      line = SelectByUILevel(ExpandAllVariables(command), ExpandAllVariables(command_silent),
                             ExpandAllVariables(command_basic));
      break;
    case SequenceUninstall:
      line = SelectByUILevel(ExpandAllVariables(uninstall_command), ExpandAllVariables(uninstall_command_silent),
                             ExpandAllVariables(uninstall_command_basic));
      break;
    default:
      ThrowUnsupportedSequence();
  }
  // The command itself stands where other types put their parameters.
  return AppendTail(line, std::wstring());
}

void CmdComponent::Wait(uint32_t poll_milliseconds) {
  ProcessComponent::Wait(poll_milliseconds);
  CheckReturnCodes(returncodes_success, returncodes_reboot);
}

bool CmdComponent::IsRebootRequired() const { return mustreboot || IsRebootReturnCode(GetExitCode()); }

bool CmdComponent::IsRebootReturnCode(int32_t code) const {
  return MatchReturnCode(code, ExpandAllVariables(returncodes_reboot));
}
