#include "config/exe_component.h"

#include "config/response_file.h"
#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/files.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

ExeComponent::ExeComponent() : ReturnCodeListComponent(ComponentTypeExe) {}

void ExeComponent::Load(const TiXmlElement* element) {
  executable.Load(element, "executable", "executable_silent", "executable_basic");
  ReadAttribute(element, "install_directory", install_directory);
  ReadAttribute(element, "responsefile_source", responsefile_source);
  ReadAttribute(element, "responsefile_target", responsefile_target);
  ReadAttribute(element, "responsefile_format", responsefile_format);
  exeparameters.Load(element, "exeparameters", "exeparameters_silent", "exeparameters_basic");
  ReadAttribute(element, "uninstall_responsefile_source", uninstall_responsefile_source);
  ReadAttribute(element, "uninstall_responsefile_target", uninstall_responsefile_target);
  uninstall_executable.Load(element, "uninstall_executable", "uninstall_executable_silent",
                            "uninstall_executable_basic");
  uninstall_exeparameters.Load(element, "uninstall_exeparameters", "uninstall_exeparameters_silent",
                               "uninstall_exeparameters_basic");
  ReturnCodeListComponent::Load(element);
}

void ExeComponent::SelectCommand(std::wstring& chosen_executable, std::wstring& parameters) const {
  switch (Session().sequence) {
    case SequenceInstall:
      chosen_executable = executable.Expand();
      parameters = exeparameters.Expand();
      break;
    case SequenceUninstall:
      chosen_executable = uninstall_executable.Expand();
      parameters = uninstall_exeparameters.Expand();
      break;
    default:
      ThrowUnsupportedSequence(Session().sequence);
  }
}

void ExeComponent::CreateInstallDirectory() const {
  // Uninstalling must not create a folder, and an attribute that is missing or expands to nothing
  // means there is none to create.
  if (Session().sequence != SequenceInstall) return;
  const std::wstring directory = ExpandAllVariables(install_directory);
  if (directory.empty()) return;
  if (DirectoryExists(directory)) {
    LogLine({"-- Directory '", directory, "' exists"});
    return;
  }
  LogLine({"-- Creating install_directory directory '", directory, "'"});
  CreateDirectories(directory);
}

void ExeComponent::WriteResponseFile() const {
  // Everything that is not an install counts as an uninstall here. Within Exec that holds, because
  // SelectCommand has already thrown for other sequences.
  const bool install = Session().sequence == SequenceInstall;
  const std::wstring source = ExpandAllVariables(install ? responsefile_source : uninstall_responsefile_source);
  const std::wstring target = ExpandAllVariables(install ? responsefile_target : uninstall_responsefile_target);
  // Both paths are needed; with either one empty no file is written and the format is not looked
  // at.
  if (source.empty() || target.empty()) return;
  // One format attribute serves both directions, unlike the source and target paths.
  const std::wstring format = ExpandAllVariables(responsefile_format);
  LogLine({"-- Response file source: ", source, " (", format, ")"});
  LogLine({"-- Response file target: ", target});
  CreateResponseFile(ResponseFileFormatFromString(format), source, target)->Exec();
}

void ExeComponent::Exec() {
  std::wstring chosen_executable;
  std::wstring parameters;
  // Runs first so that an unsupported sequence fails before anything is changed on disk.
  SelectCommand(chosen_executable, parameters);
  LogLine({"-- Executable: ", chosen_executable});
  // The directory comes before the response file, whose target may lie inside it, and both come
  // before the process that may need them.
  CreateInstallDirectory();
  WriteResponseFile();
  ProcessComponent::Exec();
}

std::wstring ExeComponent::GetCommandLine() const {
  std::wstring line;
  std::wstring parameters;
  // The choice is made afresh instead of being kept from Exec, so this method works without Exec
  // having run.
  SelectCommand(line, parameters);
  if (!parameters.empty()) LogLine({"-- Additional command-line parameters: ", parameters});
  return AppendTail(line, parameters);
}

void ExeComponent::CheckCommandLine(const std::wstring& line) const {
  // Checked here rather than left to the process start, whose message would not say
  // that the document gave nothing to run.
  if (line.empty()) ThrowError("Component command is empty");
}
