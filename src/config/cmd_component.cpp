#include "config/cmd_component.h"

#include "config/xml_element.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

CmdComponent::CmdComponent() : ReturnCodeListComponent(ComponentTypeCmd) {}

void CmdComponent::Load(const TiXmlElement* element) {
  command.Load(element, "command", "command_silent", "command_basic");
  uninstall_command.Load(element, "uninstall_command", "uninstall_command_silent", "uninstall_command_basic");
  ReturnCodeListComponent::Load(element);
}

std::wstring CmdComponent::GetCommandLine() const {
  std::wstring line;
  switch (Session().sequence) {
    case SequenceInstall:
      line = command.Expand();
      break;
    case SequenceUninstall:
      line = uninstall_command.Expand();
      break;
    default:
      ThrowUnsupportedSequence(Session().sequence);
  }
  // The command itself stands where other types put their parameters.
  return AppendTail(line, std::wstring());
}
