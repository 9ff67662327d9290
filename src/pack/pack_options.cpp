#include "pack/pack_options.h"

#include <windows.h>

#include <cwchar>
#include <functional>
#include <map>

#include "pack/cabinet_builder.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

namespace pack {
namespace {

// Paths are resolved while parsing, so the rest of the program does not depend on how they were
// typed.
std::wstring Absolute(const std::wstring& path) { return CombinePath(GetCurrentDirectoryPath(), path); }

std::wstring Lower(std::wstring text) {
  // An empty argument is fine: text[0] is then the terminating null and the length passed is 0.
  CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

uint32_t ParseCabinetLimit(const std::wstring& text) {
  int32_t value = 0;
  try {
    value = ParseInt(text);
  } catch (const std::exception&) {
    value = -1;
  }
  if (value < static_cast<int32_t>(kMinimumCabinetLimit)) {
    ThrowError(L"Invalid cabinet size: " + text + L" (a number of bytes, at least " + NumberText(kMinimumCabinetLimit) +
               L")");
  }
  return static_cast<uint32_t>(value);
}

// The manifest's spelling of a level given in any letter case.
std::wstring ParseExecutionLevel(const std::wstring& text) {
  for (const wchar_t* level : {L"asInvoker", L"highestAvailable", L"requireAdministrator"}) {
    if (_wcsicmp(text.c_str(), level) == 0) return level;
  }
  ThrowError(L"Invalid execution level: " + text + L" (asInvoker, highestAvailable or requireAdministrator)");
}

}  // namespace

PackOptions ParsePackOptions(const std::vector<std::wstring>& arguments) {
  PackOptions options;
  using Setter = std::function<void(const std::wstring&)>;
  const std::map<std::wstring, Setter> valued = {
      {L"/template", [&](const std::wstring& v) { options.template_path = Absolute(v); }},
      {L"/config", [&](const std::wstring& v) { options.config_path = Absolute(v); }},
      {L"/output", [&](const std::wstring& v) { options.output_path = Absolute(v); }},
      {L"/banner", [&](const std::wstring& v) { options.banner_path = Absolute(v); }},
      {L"/splash", [&](const std::wstring& v) { options.splash_path = Absolute(v); }},
      {L"/embedfile", [&](const std::wstring& v) { options.embed_files.push_back(Absolute(v)); }},
      {L"/embedfolder", [&](const std::wstring& v) { options.embed_folders.push_back(Absolute(v)); }},
      {L"/cabsize", [&](const std::wstring& v) { options.cabinet_limit = ParseCabinetLimit(v); }},
      {L"/compression",
       [&](const std::wstring& v) {
         const std::wstring method = Lower(v);
         if (method != L"mszip" && method != L"lzma") ThrowError(L"Invalid compression: " + v + L" (mszip or lzma)");
         options.lzma = method == L"lzma";
       }},
      {L"/executionlevel", [&](const std::wstring& v) { options.execution_level = ParseExecutionLevel(v); }},
  };
  const std::map<std::wstring, bool*> flags = {
      {L"/?", &options.help},
      {L"/help", &options.help},
      {L"/validate", &options.validate_only},
      {L"/strict", &options.strict},
      {L"/followlinks", &options.follow_links},
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::wstring name = Lower(arguments[i]);
    if (StartsWith(name, L"-")) name[0] = L'/';  // as the bootstrapper, "-" serves as well as "/"
    auto flag = flags.find(name);
    if (flag != flags.end()) {
      *flag->second = true;
      continue;
    }
    if (name == L"/resource") {
      if (i + 2 >= arguments.size()) ThrowError(L"Missing value for " + arguments[i] + L" (a name and a file)");
      // A name that starts like a switch is a forgotten name rather than a name.
      const std::wstring& resource = arguments[i + 1];
      if (resource.empty() || StartsWith(resource, L"/")) ThrowError(L"Invalid resource name: " + resource);
      options.resources.emplace_back(resource, Absolute(arguments[i + 2]));
      i += 2;
      continue;
    }
    auto setter = valued.find(name);
    if (setter == valued.end()) ThrowError(L"Unknown switch: " + arguments[i]);
    if (i + 1 >= arguments.size()) ThrowError(L"Missing value for " + arguments[i]);
    setter->second(arguments[++i]);
  }
  if (options.help) return options;
  if (options.config_path.empty()) ThrowError("Missing /Config");
  if (options.output_path.empty() && !options.validate_only) ThrowError("Missing /Output");
  return options;
}

uint32_t ParseSourceDateEpoch(const std::wstring& text) {
  if (text.empty()) return 0;
  // A PE time stamp holds 32 bits: up to 2106.
  uint64_t seconds = 0;
  if (text.size() > 10 || !ParseDecimal(text, seconds) || seconds == 0 || seconds > 0xFFFFFFFFull) {
    ThrowError(L"Invalid SOURCE_DATE_EPOCH: " + text +
               L" (seconds since 1970-01-01 UTC, as `git log -1 --format=%ct` gives them)");
  }
  return static_cast<uint32_t>(seconds);
}

std::wstring PackUsageText() {
  return L"corvane-pack: writes a bootstrapper that carries its configuration and files.\r\n"
         L"\r\n"
         L"corvane-pack /Config <configuration.xml> /Output <setup.exe> [options]\r\n"
         L"corvane-pack /Validate /Config <configuration.xml> [/Strict]\r\n"
         L"  /Config <file>: the configuration document (required)\r\n"
         L"  /Output <file>: the executable to write (required; replaced when it exists)\r\n"
         L"  /Template <file>: the bootstrapper to start from (default: corvane.exe beside this tool)\r\n"
         L"  /Banner <file.bmp>: the banner bitmap of the main dialog\r\n"
         L"  /Splash <file.bmp>: the splash bitmap\r\n"
         L"  /EmbedFile <file>: a file for the configuration's own cabinet (may repeat)\r\n"
         L"  /EmbedFolder <folder>: a folder's files for the configuration's own cabinet (may repeat)\r\n"
         L"  /CabSize <bytes>: the largest cabinet; larger content is split into a spanned set\r\n"
         L"  /Compression mszip|lzma: MSZIP cabinets (the default), or one solid LZMA stream per set (smaller)\r\n"
         L"  /Resource <name> <file>: the file as CUSTOM resource <name>, for a license or image control (may "
         L"repeat)\r\n"
         L"  /ExecutionLevel asInvoker|highestAvailable|requireAdministrator: the rights the setup asks Windows for\r\n"
         L"    (default: the template's, requireAdministrator for corvane.exe)\r\n"
         L"  /FollowLinks: a link in an embedded folder is packed as what it leads to (else it is refused)\r\n"
         L"  /Validate: check the document only: every attribute and element the bootstrapper does not read, every\r\n"
         L"    value it would refuse, every file it names that is missing\r\n"
         L"  /Strict: what /Validate reports is an error, not a warning (also when packing)\r\n"
         L"  /?: this text\r\n";
}

}  // namespace pack
