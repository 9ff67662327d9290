// A command line of the document's own, judged by its return-code lists.
#pragma once

#include <cstdint>
#include <string>

#include "config/process_component.h"

class CmdComponent : public ProcessComponent {
 public:
  CmdComponent();

  std::wstring command;
  std::wstring command_silent;
  std::wstring command_basic;
  std::wstring uninstall_command;
  std::wstring uninstall_command_silent;
  std::wstring uninstall_command_basic;
  std::wstring returncodes_success;
  std::wstring returncodes_reboot;

  void Load(const TiXmlElement* element) override;
  // The command for the sequence and UI level with the additional arguments; an empty
  // command is left for the process start to refuse.
  std::wstring GetCommandLine() const override;
  // The process wait, then the return-code lists.
  void Wait(uint32_t poll_milliseconds) override;
  // `mustreboot`, or IsRebootReturnCode of the exit code.
  bool IsRebootRequired() const override;
  // MatchReturnCode of the code against the expanded `returncodes_reboot`.
  virtual bool IsRebootReturnCode(int32_t code) const;
};
