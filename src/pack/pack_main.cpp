// corvane-pack: turns a configuration and its files into a ready bootstrapper. The
// document is loaded with the bootstrapper's own loader, so a document it would refuse
// is refused here with the same message; the output appears only when everything
// worked.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/embed_file.h"
#include "pack/bitmap_file.h"
#include "pack/cabinet_builder.h"
#include "pack/cabinet_list.h"
#include "pack/cabinet_plan.h"
#include "pack/control_resources.h"
#include "pack/lzma_builder.h"
#include "pack/pack_options.h"
#include "pack/resource_writer.h"
#include "pack/signature.h"
#include "pack/validation.h"
#include "pack/work_folder.h"
#include "platform/bitmap.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/singletons.h"
#include "session/version.h"
#include "transfer/cabinet_digests.h"

namespace {

void Print(FILE* stream, const std::wstring& line) {
  std::fputs((WideToAnsi(line) + "\n").c_str(), stream);
  std::fflush(stream);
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
  const std::vector<std::wstring> unread = pack::UnreadReport(document, options.strict);
  for (const std::wstring& line : unread) Print(options.strict ? stderr : stdout, line);
  if (options.strict && !unread.empty()) {
    ThrowError(NumberText(unread.size()) + L" unknown attribute(s) or element(s) in " + options.config_path +
               L" (/Strict)");
  }
  if (options.validate_only) {
    Print(stdout, L"Checked " + options.config_path + L": " +
                      (unread.empty() ? std::wstring(L"the bootstrapper reads every attribute and element")
                                      : NumberText(unread.size()) + L" unknown attribute(s) or element(s)"));
    return 0;
  }
  ByteBuffer banner, splash;
  if (!options.banner_path.empty()) banner = pack::ReadBitmap(options.banner_path);
  if (!options.splash_path.empty()) splash = pack::ReadBitmap(options.splash_path);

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
  const pack::ControlResourcePlan control_resources =
      pack::PlanControlResources(document, GetDirectoryPart(options.config_path), options.resources, template_path);
  for (const std::wstring& warning : control_resources.warnings) Print(stdout, warning);

  pack::ResourceWriter writer(template_path, options.output_path);
  if (pack::HasSignature(ReadWholeFileShared(template_path))) {
    Print(stdout, L"Warning: the template " + template_path + L" is signed, and packing breaks its signature: sign " +
                      options.output_path + L" after packing (see docs/signing.md)");
  }
  const uint32_t limit = options.cabinet_limit != 0 ? options.cabinet_limit : pack::kNoCabinetLimit;
  pack::WorkFolder work(options.output_path);
  std::vector<pack::PackedSet> sets;
  for (const auto& plan : plans) {
    const std::wstring key = plan.key;
    const auto name_of = [&](unsigned n) { return pack::CabinetName(key, n); };
    auto built = options.lzma ? pack::BuildLzmaSet(plan.files, name_of, limit, work.path())
                              : pack::BuildCabinetSet(plan.files, name_of, limit, work.path());
    sets.push_back(pack::PackedSet{plan, std::move(built)});
  }

  writer.Add(L"CUSTOM", L"RES_CONFIGURATION", configuration);
  Print(stdout, L"Configuration: " + options.config_path + L" - " +
                    FormatBytes(static_cast<uint32_t>(configuration.size())));
  for (const auto& set : sets) {
    for (const auto& cabinet : set.built.cabinets) {
      writer.AddFile(L"RES_CAB", cabinet.name, cabinet.path);
      Print(stdout, L"Cabinet " + cabinet.name + L" - " + FormatBytes(cabinet.size));
    }
    for (size_t i = 0; i < set.plan.files.size(); ++i) {
      Print(stdout, L"  " + set.plan.files[i].target + L" - " + FormatBytes(set.plan.sizes[i]) + L" from " +
                        set.plan.files[i].source);
    }
  }
  if (!sets.empty()) {
    writer.Add(L"CUSTOM", L"RES_CAB_LIST", pack::WideBytes(pack::CabinetListText(sets)));
    writer.Add(kCabinetDigestsType, kCabinetDigestsName,
               pack::WideBytes(FormatCabinetDigests(pack::CabinetDigestsOf(sets))));
  }
  for (const pack::ControlResource& resource : control_resources.resources) {
    writer.Add(L"CUSTOM", resource.name, resource.data);
    Print(stdout, L"Resource " + resource.name + L": " + resource.source + L" - " +
                      FormatBytes(static_cast<uint32_t>(resource.data.size())) + L" (" + resource.origin + L")");
  }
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
