// A document or address opened through the shell, the same in either sequence. It has
// no process to wait for: the shell's result is its exit code.
#pragma once

#include <cstdint>
#include <string>

#include "config/component.h"

class OpenFileComponent : public Component {
 public:
  OpenFileComponent();

  std::wstring file;

  void Load(const TiXmlElement* element) override;
  // Logs "Opening: <path>" and opens it; throws the shell's failure after storing its code.
  void Exec() override;
  bool IsExecuting() const override { return false; }
  // 0 after a successful open, else the shell's error code (32 or less).
  int32_t GetExitCode() const override { return shell_result_; }

  // The expanded `file` (control values included, once): what Exec opens.
  std::wstring GetPath() const;

 private:
  int32_t shell_result_ = 0;
};
