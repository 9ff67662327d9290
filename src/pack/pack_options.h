// The command line of corvane-pack. Switches start with "/" or "-", are compared without
// regard to letter case, and take the arguments that follow them (/Resource two, /Validate,
// /Strict, /FollowLinks and /? none, the others one); relative paths are taken from the
// current folder and made absolute here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pack {

struct PackOptions {
  bool help = false;
  std::wstring template_path;  // empty: corvane.exe beside the tool
  std::wstring config_path;
  std::wstring output_path;
  std::wstring banner_path;
  std::wstring splash_path;
  std::vector<std::wstring> embed_files;  // the configuration's own cabinet content
  std::vector<std::wstring> embed_folders;
  uint32_t cabinet_limit = 0;  // 0: no limit
  bool lzma = false;           // /Compression lzma: one solid LZMA stream per set, else MSZIP cabinets
  // /Resource NAME file, in command-line order: CUSTOM resources for license and image controls.
  std::vector<std::pair<std::wstring, std::wstring>> resources;
  bool validate_only = false;  // /Validate: check the document, write nothing
  bool strict = false;         // /Strict: what the loader does not read is an error
  bool follow_links = false;   // /FollowLinks: a link in an embedded folder is packed as its target
  // /ExecutionLevel: "asInvoker", "highestAvailable" or "requireAdministrator" for the
  // packed setup's manifest; empty keeps the template's.
  std::wstring execution_level;
};

// Throws "Unknown switch: ...", "Missing value for ...", "Invalid cabinet size: ...",
// "Invalid compression: ..." (mszip or lzma),
// "Invalid execution level: ...",
// "Invalid resource name: ..." or "Missing /Config" / "Missing /Output" (when neither help
// nor /Validate was asked for).
PackOptions ParsePackOptions(const std::vector<std::wstring>& arguments);

// SOURCE_DATE_EPOCH: seconds since 1970-01-01 UTC in decimal, the latest time a pack
// writes; empty text gives 0 (no limit). Throws "Invalid SOURCE_DATE_EPOCH: <text> ...".
uint32_t ParseSourceDateEpoch(const std::wstring& text);

std::wstring PackUsageText();

}  // namespace pack
