#include "config/cmd_component.h"

#include "config/xml_element.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

CmdComponent::CmdComponent() : ReturnCodeListComponent(ComponentTypeCmd) {}

void CmdComponent::Load(const TiXmlElement* element) {
  ReadAttribute(element, "command", command);
  ReadAttribute(element, "command_silent", command_silent);
  ReadAttribute(element, "command_basic", command_basic);
  ReadAttribute(element, "uninstall_command", uninstall_command);
  ReadAttribute(element, "uninstall_command_silent", uninstall_command_silent);
  ReadAttribute(element, "uninstall_command_basic", uninstall_command_basic);
  ReturnCodeListComponent::Load(element);
}

std::wstring CmdComponent::GetCommandLine() const {
  std::wstring line;
  switch (Session().sequence) {
    case SequenceInstall:
      line = ExpandForUILevel(command, command_silent, command_basic);
      break;
    case SequenceUninstall:
      line = ExpandForUILevel(uninstall_command, uninstall_command_silent, uninstall_command_basic);
      break;
    default:
      ThrowUnsupportedSequence();
  }
  // The command itself stands where other types put their parameters.
  return AppendTail(line, std::wstring());
}
