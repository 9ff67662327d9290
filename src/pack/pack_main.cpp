// corvane-pack: turns a configuration and its files into a ready bootstrapper. The
// document is loaded with the bootstrapper's own loader, so a document it would refuse
// is refused here with the same message; the output appears only when everything
// worked.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/singletons.h"
#include "app/version.h"
#include "config/config_file.h"
#include "config/embed_file.h"
#include "pack/cabinet_builder.h"
#include "pack/cabinet_list.h"
#include "pack/cabinet_plan.h"
#include "pack/pack_options.h"
#include "pack/resource_writer.h"
#include "platform/bitmap.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

void Print(FILE* stream, const std::wstring& line) {
  std::fputs((WideToAnsi(line) + "\n").c_str(), stream);
  std::fflush(stream);
}

// The bootstrapper reads the banner and splash as whole .bmp files: the bytes must
// start with a bitmap file header and load as a bitmap.
ByteBuffer ReadBitmap(const std::wstring& path) {
  ByteBuffer data = ReadWholeFileShared(path);
  if (data.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || data[0] != 'B' || data[1] != 'M') {
    ThrowError(L"Invalid bitmap '" + path + L"': not a BMP file");
  }
  LoadBitmapFile(path);
  return data;
}

// The process-wide session the loader logs and expands variables through.
class Singletons {
 public:
  Singletons() { CreateSingletons(); }
  ~Singletons() { ReleaseSingletons(); }
  Singletons(const Singletons&) = delete;
  Singletons& operator=(const Singletons&) = delete;
};

int Pack(const pack::PackOptions& options) {
  Singletons singletons;
  const std::wstring template_path =
      options.template_path.empty() ? GetModuleDirectory() + L"corvane.exe" : options.template_path;

  ConfigFile document;
  document.LoadFile(options.config_path);
  const ByteBuffer configuration = ReadWholeFileShared(options.config_path);
  if (document.schema.version != kBootstrapperVersion) {
    Print(stdout, L"Warning: configuration version " + document.schema.version +
                      L" does not match bootstrapper version " + kBootstrapperVersion +
                      L": the bootstrapper will ask whether to continue");
  }
  ByteBuffer banner, splash;
  if (!options.banner_path.empty()) banner = ReadBitmap(options.banner_path);
  if (!options.splash_path.empty()) splash = ReadBitmap(options.splash_path);

  pack::OwnEntries own;
  own.base = GetCurrentDirectoryPath();
  for (const std::wstring& path : options.embed_files) {
    auto entry = std::make_shared<EmbedFile>();
    entry->sourcefilepath = path;
    own.files.push_back(entry);
  }
  for (const std::wstring& path : options.embed_folders) {
    auto entry = std::make_shared<EmbedFolder>();
    entry->sourcefolderpath = path;
    own.folders.push_back(entry);
  }
  const auto plans = pack::PlanCabinets(document, GetDirectoryPart(options.config_path), own);

  pack::ResourceWriter writer(template_path, options.output_path);
  const uint32_t limit = options.cabinet_limit != 0 ? options.cabinet_limit : pack::kNoCabinetLimit;
  std::vector<pack::PackedSet> sets;
  for (const auto& plan : plans) {
    const std::wstring key = plan.key;
    auto cabinets = pack::BuildCabinetSet(plan.files, [&](unsigned n) { return pack::CabinetName(key, n); }, limit);
    sets.push_back(pack::PackedSet{plan, std::move(cabinets)});
  }

  writer.Add(L"CUSTOM", L"RES_CONFIGURATION", configuration);
  Print(stdout, L"Configuration: " + options.config_path + L" - " +
                    FormatBytes(static_cast<uint32_t>(configuration.size())));
  for (const auto& set : sets) {
    for (const auto& cabinet : set.cabinets) {
      writer.Add(L"RES_CAB", cabinet.name, cabinet.data);
      Print(stdout, L"Cabinet " + cabinet.name + L" - " + FormatBytes(static_cast<uint32_t>(cabinet.data.size())));
    }
    for (size_t i = 0; i < set.plan.files.size(); ++i) {
      Print(stdout, L"  " + set.plan.files[i].target + L" - " + FormatBytes(set.plan.sizes[i]) + L" from " +
                        set.plan.files[i].source);
    }
  }
  if (!sets.empty()) writer.Add(L"CUSTOM", L"RES_CAB_LIST", pack::WideBytes(pack::CabinetListText(sets)));
  if (!options.banner_path.empty()) {
    writer.Add(L"CUSTOM", L"RES_BANNER", banner);
    Print(stdout, L"Banner: " + options.banner_path + L" - " + FormatBytes(static_cast<uint32_t>(banner.size())));
  }
  if (!options.splash_path.empty()) {
    writer.Add(L"CUSTOM", L"RES_SPLASH", splash);
    Print(stdout, L"Splash: " + options.splash_path + L" - " + FormatBytes(static_cast<uint32_t>(splash.size())));
  }
  const uint32_t size = writer.Commit();
  Print(stdout, L"Wrote " + options.output_path + L" - " + FormatBytes(size) + L" (" + NumberText(size) +
                    L" bytes)");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::wstring> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    Print(stdout, pack::PackUsageText());
    return 1;
  }
  try {
    const pack::PackOptions options = pack::ParsePackOptions(arguments);
    if (options.help) {
      Print(stdout, pack::PackUsageText());
      return 0;
    }
    return Pack(options);
  } catch (const std::exception& error) {
    Print(stderr, L"Error: " + ErrorText(error));
    return 1;
  }
}
