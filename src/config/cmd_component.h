// A command line of the document's own, judged by its return-code lists.
#pragma once

#include <cstdint>
#include <string>

#include "config/process_component.h"

class CmdComponent : public ReturnCodeListComponent {
 public:
  CmdComponent();

  std::wstring command;
  std::wstring command_silent;
  std::wstring command_basic;
  std::wstring uninstall_command;
  std::wstring uninstall_command_silent;
  std::wstring uninstall_command_basic;

  void Load(const TiXmlElement* element) override;
  // The command for the sequence and UI level with the additional arguments; an empty
  // command is left for the process start to refuse.
  std::wstring GetCommandLine() const override;
};
