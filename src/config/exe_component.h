// An installer program of the document's own: before it starts, the install sequence
// may create an installation directory, and either sequence may write a response file
// from a template. Its exit code is judged by the return-code lists, as for cmd.
#pragma once

#include <cstdint>
#include <string>

#include "config/level_texts.h"
#include "config/process_component.h"

class ExeComponent : public ReturnCodeListComponent {
 public:
  ExeComponent();

  LevelTexts executable;
  std::wstring install_directory;
  std::wstring responsefile_source;
  std::wstring responsefile_target;
  std::wstring responsefile_format;  // serves both sequences
  LevelTexts exeparameters;
  std::wstring uninstall_responsefile_source;
  std::wstring uninstall_responsefile_target;
  LevelTexts uninstall_executable;
  LevelTexts uninstall_exeparameters;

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
