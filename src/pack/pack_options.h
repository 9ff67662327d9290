// The command line of corvane-pack. Switches start with "/" or "-", are compared without
// regard to letter case, and each takes the argument that follows it; relative paths are taken from
// the current folder and made absolute here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct PackOptions {
  bool help = false;
  std::wstring template_path;  // empty: corvane.exe beside the tool
  std::wstring config_path;
  std::wstring output_path;
  std::wstring banner_path;
  std::wstring splash_path;
  std::vector<std::wstring> embed_files;    // the configuration's own cabinet content
  std::vector<std::wstring> embed_folders;
  uint32_t cabinet_limit = 0;  // 0: no limit
};

// Throws "Unknown switch: ...", "Missing value for ...", "Invalid cabinet size: ..."
// or "Missing /Config" / "Missing /Output" (when help was not asked for).
PackOptions ParsePackOptions(const std::vector<std::wstring>& arguments);

std::wstring PackUsageText();

}  // namespace pack
