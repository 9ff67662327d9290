// A command line of the document's own, judged by its return-code lists.
#pragma once

#include <cstdint>
#include <string>

#include "config/level_texts.h"
#include "config/process_component.h"

class CmdComponent : public ReturnCodeListComponent {
 public:
  CmdComponent();

  LevelTexts command;
  LevelTexts uninstall_command;

  void Load(const TiXmlElement* element) override;
  // The command for the sequence and UI level with the additional arguments; an empty
  // command is left for the process start to refuse.
  std::wstring GetCommandLine() const override;
};
