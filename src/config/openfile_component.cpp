/*
 * Opens an expanded path through the shell and keeps the shell's result as the component's exit
 * code.
 */
#include "config/openfile_component.h"

#include "config/xml_element.h"
#include "platform/process.h"
#include "session/log.h"
#include "session/variables.h"

OpenFileComponent::OpenFileComponent() : Component(ComponentTypeOpenFile) {}

void OpenFileComponent::Load(const TiXmlElement* element) {
  ReadAttribute(element, "file", file);
  Component::Load(element);
}

std::wstring OpenFileComponent::GetPath() const { return ExpandAllVariables(file); }

void OpenFileComponent::Exec() {
  const std::wstring path = GetPath();
  LogLine({"Opening: ", path});
  int result = 0;
  try {
    ShellOpen(path, &result);
  } catch (...) {
    // Stored before the rethrow, so GetExitCode still tells the result of this attempt once the
    // caller has caught the failure.
    shell_result_ = result;
    throw;
  }
  shell_result_ = result;
}
