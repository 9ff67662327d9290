// An installer program of the document's own: before it starts, the install sequence
// may create an installation directory, and either sequence may write a response file
// from a template. Its exit code is judged by the return-code lists, as for cmd.
#pragma once

#include <cstdint>
#include <string>

#include "config/process_component.h"

class ExeComponent : public ReturnCodeListComponent {
 public:
  ExeComponent();

  std::wstring executable;
  std::wstring executable_silent;
  std::wstring executable_basic;
  std::wstring install_directory;
  std::wstring responsefile_source;
  std::wstring responsefile_target;
  std::wstring responsefile_format;  // serves both sequences
  std::wstring exeparameters;
  std::wstring exeparameters_silent;
  std::wstring exeparameters_basic;
  std::wstring uninstall_responsefile_source;
  std::wstring uninstall_responsefile_target;
  std::wstring uninstall_executable;
  std::wstring uninstall_executable_silent;
  std::wstring uninstall_executable_basic;
  std::wstring uninstall_exeparameters;
  std::wstring uninstall_exeparameters_silent;
  std::wstring uninstall_exeparameters_basic;

  void Load(const TiXmlElement* element) override;
  // Logs the executable, creates the installation directory (install only) and writes
  // the response file when both its source and target are given, then starts the line.
  // Any failure comes before the start, so GetExitCode stays 16777215.
  void Exec() override;
  // The executable for the sequence and UI level, its parameters and the additional
  // arguments; logs the parameters when given. Touches no file; may be empty.
  std::wstring GetCommandLine() const override;

 protected:
  // "Component command is empty" (after the "Executing: " line) when nothing is left to run.
  void CheckCommandLine(const std::wstring& line) const override;

 private:
  // The expanded executable and parameters chosen by sequence and UI level.
  void SelectCommand(std::wstring& chosen_executable, std::wstring& parameters) const;
  void CreateInstallDirectory() const;
  void WriteResponseFile() const;
};
