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
#include "pack/output_guard.h"
#include "pack/pack_options.h"
#include "pack/resource_writer.h"
#include "pack/signature.h"
#include "pack/validation.h"
#include "pack/work_folder.h"
#include "platform/bitmap.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "session/singletons.h"
#include "session/version.h"
#include "transfer/cabinet_digests.h"

namespace {

// Flushing each line keeps normal output and errors in order when both streams go to the same
// place.
void Print(FILE* stream, const std::wstring& line) {
  std::fputs((WideToAnsi(line) + "\n").c_str(), stream);
  std::fflush(stream);
}

// The process-wide session the loader logs and expands variables through.
class Singletons {
 public:
  // Tying the pair to an object releases the session on every way out of Pack, exceptions
  // included.
  Singletons() { CreateSingletons(); }
  ~Singletons() { ReleaseSingletons(); }
  Singletons(const Singletons&) = delete;
  Singletons& operator=(const Singletons&) = delete;
};

// FILETIME units (100 ns since 1601) of seconds since 1970; 0 stays 0.
uint64_t FileTimeOfUnixTime(uint32_t seconds) {
  return seconds == 0 ? 0 : (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull;
}

// The report's lines; with /Strict they are errors that end the pack before it writes.
void PrintReport(const pack::DocumentReport& report, const pack::PackOptions& options) {
  for (const std::wstring& line : report.lines) Print(options.strict ? stderr : stdout, line);
  if (options.strict && !report.lines.empty()) {
    ThrowError(pack::ReportSummary(report) + L" in " + options.config_path + L" (/Strict)");
  }
}

// Every file the pack reads, for the check that the output is none of them.
std::vector<pack::PackInput> PackInputs(const pack::PackOptions& options, const std::wstring& template_path,
                                        const std::vector<pack::CabinetSetPlan>& plans,
                                        const pack::ControlResourcePlan& control_resources) {
  std::vector<pack::PackInput> inputs = {{options.config_path, L"the configuration"},
                                         {template_path, L"the template"},
                                         {GetModulePath(), L"corvane-pack itself"}};
  if (!options.banner_path.empty()) inputs.push_back({options.banner_path, L"the banner"});
  if (!options.splash_path.empty()) inputs.push_back({options.splash_path, L"the splash"});
  for (const pack::ControlResource& resource : control_resources.resources) {
    inputs.push_back({resource.source, Concat({"the resource ", resource.name, " (", resource.origin, ")"})});
  }
  for (const pack::CabinetSetPlan& plan : plans) {
    for (const pack::CabinetInput& file : plan.files) {
      inputs.push_back({file.source, Concat({"the embedded file ", file.target, " of ",
                                             plan.owner.empty() ? std::wstring(L"the configuration")
                                                                : Concat({"component '", plan.owner, "'"})})});
    }
  }
  return inputs;
}

int Pack(const pack::PackOptions& options) {
  Singletons singletons;
  const std::wstring template_path =
      options.template_path.empty() ? GetModuleDirectory() + L"corvane.exe" : options.template_path;

  ConfigFile document;
  try {
    document.LoadFile(options.config_path);
  } catch (const std::exception& error) {
    ThrowError(pack::LocatedLoadError(document, options.config_path, ErrorText(error)));
  }
  const ByteBuffer configuration = ReadWholeFileShared(options.config_path);
  if (document.schema.version != kBootstrapperVersion) {
    Print(stdout, L"Warning: configuration version " + document.schema.version +
                      L" does not match bootstrapper version " + kBootstrapperVersion +
                      L": the bootstrapper will ask whether to continue");
  }
  const std::wstring document_folder = GetDirectoryPart(options.config_path);
  pack::DocumentReport report = pack::CheckDocument(document, options.strict);
  if (options.validate_only) {
    pack::CheckEmbeddedSources(document, document_folder, options.strict, report);
    try {
      pack::ReportUnpackedResources(
          document, pack::PlanControlResources(document, document_folder, options.resources, template_path).warnings,
          options.strict, report);
    } catch (const std::exception& error) {
      pack::ReportFailure(document, ErrorText(error), options.strict, report);
    }
  }
  PrintReport(report, options);
  if (options.validate_only) {
    Print(stdout, L"Checked " + options.config_path + L": " +
                      (report.lines.empty()
                           ? std::wstring(L"the bootstrapper reads every attribute and element and takes every "
                                          L"value, and every file the document names is there")
                           : pack::ReportSummary(report)));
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
  const auto plans = pack::PlanCabinets(document, document_folder, own, options.follow_links);
  const pack::ControlResourcePlan control_resources =
      pack::PlanControlResources(document, document_folder, options.resources, template_path);
  pack::DocumentReport unpacked;
  pack::ReportUnpackedResources(document, control_resources.warnings, options.strict, unpacked);
  PrintReport(unpacked, options);
  pack::RefuseOutputAmongInputs(options.output_path, PackInputs(options, template_path, plans, control_resources));

  // Reproducible packs: no time the pack writes is later than this.
  const uint32_t source_date_epoch = pack::ParseSourceDateEpoch(GetEnvironmentValue(L"SOURCE_DATE_EPOCH"));
  pack::ResourceWriter writer(template_path, options.output_path);
  writer.ClampTimeStamp(source_date_epoch);
  if (!options.execution_level.empty()) writer.SetExecutionLevel(options.execution_level);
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
    const uint64_t latest = FileTimeOfUnixTime(source_date_epoch);
    auto built = options.lzma ? pack::BuildLzmaSet(plan.files, name_of, limit, work.path(), latest)
                              : pack::BuildCabinetSet(plan.files, name_of, limit, work.path(), latest);
    sets.push_back(pack::PackedSet{plan, std::move(built)});
  }

  writer.Add(L"CUSTOM", L"RES_CONFIGURATION", configuration);
  Print(stdout,
        L"Configuration: " + options.config_path + L" - " + FormatBytes(static_cast<uint32_t>(configuration.size())));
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
  if (!options.execution_level.empty()) Print(stdout, L"Execution level: " + options.execution_level);
  if (source_date_epoch != 0) {
    Print(stdout, L"Times up to SOURCE_DATE_EPOCH " + NumberText(source_date_epoch) +
                      L" (file dates in UTC, later ones and the PE time stamp clamped to it)");
  }
  const uint32_t size = writer.Commit(work.path());
  Print(stdout, L"Wrote " + options.output_path + L" - " + FormatBytes(size) + L" (" + NumberText(size) + L" bytes)");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::wstring> arguments(argv + 1, argv + argc);
  // Running without arguments prints the same text as /? but returns 1, so a script that lost its
  // arguments does not count as a success.
  if (arguments.empty()) {
    Print(stdout, pack::PackUsageText());
    return 1;
  }
  try {
    // Parsed inside the try block, so a bad switch ends like any other failure: one "Error:" line
    // and exit code 1.
    const pack::PackOptions options = pack::ParsePackOptions(arguments);
    if (options.help) {
      Print(stdout, pack::PackUsageText());
      return 0;
    }
    return Pack(options);
  } catch (const std::exception& error) {
    // Unwinding has already destroyed Pack's locals, the session among them, so nothing in this
    // handler may rely on it.
    Print(stderr, L"Error: " + ErrorText(error));
    return 1;
  }
}
