/*
 * Unpacks the cabinets or LZMA payload embedded in a module's resources and checks the files
 * against the module's SHA-256 record. ExtractEmbeddedCabinets sets up a processor and runs it
 * through RunExtraction; the work itself is ExecOnThread, which calls Extract. ResolvePath must
 * have set resolved_cab_path_ by then. The extractor reports back through ExtractCallbacks, whose
 * functions stop the run by throwing. They share digests_ with Extract: each file is marked there
 * once verified, and an entry left unmarked fails the run.
 */
#include "transfer/extract_component.h"

#include <memory>

#include "platform/created_paths.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"
#include "transfer/cabinet.h"
#include "transfer/lzma_payload.h"

namespace {

const wchar_t kCabResourceType[] = L"RES_CAB";

std::wstring DisplayKey(const std::wstring& key) { return key.empty() ? L"*" : key; }

// Paths inside a cabinet compare as Windows compares file names.
std::wstring PathKey(const std::wstring& path) {
  // The record's paths and the cabinet's both pass through here, so "bin/a.txt" and "Bin\A.txt"
  // meet at "BIN\A.TXT".
  std::wstring key = ReplaceAll(path, L"/", L"\\");
  if (!key.empty()) CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
  return key;
}

void LogRemoved(const Cabinet::Extraction& extract) {
  for (const std::wstring& path : extract.removed_files()) LogLine({"Removed incomplete file: ", path});
}

}  // namespace

// Makes an id usable in a resource name: "my-tool 1.0" becomes "MY_TOOL_1_0". Ids that differ only
// in case or punctuation share a key, and therefore their cabinets.
std::wstring MakeComponentKey(const std::wstring& id) {
  std::wstring key = id;
  for (wchar_t& c : key) {
    if (IsCharAlphaNumericW(c)) {
      CharUpperBuffW(&c, 1);
    } else {
      c = L'_';
    }
  }
  return key;
}

// The cabinet layer's callbacks, with the work item as user data.
struct ExtractCallbacks {
  static bool BeforeFile(const Cabinet::FileInfo& file, void* user_data) {
    ExtractComponent* self = static_cast<ExtractComponent*>(user_data);
    // One line per file: a failure names its file in the error, so no "Done" line follows.
    LogLine({"Extracting: ", file.full_path});
    self->OnStatus(Concat({file.file_name, " - ", FormatBytes(file.size)}));
    self->ThrowIfCancelled();
    if (self->recorded_) {
      // Recorded throws for a file the record lacks, so such a file stops here just as one of the
      // wrong size does.
      const CabinetDigest& recorded = self->Recorded(file.cabinet_path).digest;
      if (recorded.size != file.size) {
        self->ThrowSetError(Concat({file.cabinet_path, " has ", NumberText(file.size),
                                    " bytes in the cabinet, but its SHA-256 record says ", NumberText(recorded.size)}));
      }
    }
    if (self->created_paths) self->created_paths->AddFile(file.full_path);
    return true;
  }
  static void AfterFile(const Cabinet::FileInfo& file, void* user_data) {
    ExtractComponent* self = static_cast<ExtractComponent*>(user_data);
    if (self->recorded_) {
      ExtractComponent::RecordedFile& recorded = self->Recorded(file.cabinet_path);
      // Hashed as the cabinet layer wrote it.
      const std::wstring& actual = file.sha256;
      // An exact comparison is enough because the record's digests are lower-case by definition.
      if (actual != recorded.digest.sha256) {
        // The cabinet layer removes a file this callback refuses.
        self->ThrowSetError(Concat({file.full_path, " does not match its SHA-256 record (recorded ",
                                    recorded.digest.sha256, ", extracted ", actual, "); the file was removed"}));
      }
      // Extract looks for entries without this mark to find recorded files that never came out.
      recorded.verified = true;
    }
  }
  static void Progress(const std::wstring& cabinet_path, const std::wstring& /*full_path*/, uint32_t /*total*/,
                       uint32_t /*written*/, float percentage, void* user_data) {
    ExtractComponent* self = static_cast<ExtractComponent*>(user_data);
    // The format rounds to whole numbers: 49.6 is shown as "50%".
    self->OnStatus(Concat({cabinet_path, " - ", FormatString(L"%.f%%", static_cast<double>(percentage))}));
    self->ThrowIfCancelled();
  }
};

ExtractComponent::ExtractComponent(HMODULE module, const std::wstring& id)
    : component_key_(MakeComponentKey(id)), module_(module != nullptr ? module : GetModuleHandleW(nullptr)) {}

ExtractComponent::~ExtractComponent() {
  // The work uses this object's members: it must end before they go.
  try {
    // A failure of the work is dropped here, since an exception leaving a destructor would end the
    // process.
    Wait();
  } catch (const std::exception&) {
  }
}

// Numbers start at 1. Key "MY_TOOL_1_0" gives "SETUP_MY_TOOL_1_0_1.CAB" for the first cabinet; an
// empty key gives "SETUP_1.CAB".
std::wstring ExtractComponent::GetCabName(unsigned n) const {
  return Concat({"SETUP_", component_key_, component_key_.empty() ? L"" : L"_", NumberText(n), ".CAB"});
}

// Probes upwards and stops at the first missing number: with cabinets 1, 2 and 4 the count is 2.
unsigned ExtractComponent::GetCabCount() const {
  unsigned count = 0;
  while (ResourceExists(module_, GetCabName(count + 1), kCabResourceType)) ++count;
  return count;
}

void ExtractComponent::ResolvePath() {
  resolved_cab_path_ = cab_path.empty() ? Session().GetCabPath(false) : cab_path;
  LogLine({"Resolved CAB path '", resolved_cab_path_, "' for component '", DisplayKey(component_key_), "'"});
  // Without a created_paths object the folder is made, but nothing is registered for a later
  // removal.
  if (!created_paths) {
    CreateDirectories(resolved_cab_path_);
    return;
  }
  // A folder a killed run made here goes, and is made again, as this run's.
  if (created_paths->RemoveLeftover(resolved_cab_path_)) LogRemovedLeftover(resolved_cab_path_);
  // A folder made for the run itself is kept from others as the run's own folder is.
  const std::wstring made = CreateDirectories(resolved_cab_path_, created_paths->admins_only);
  created_paths->AddDirectory(made);
  // An empty result means the folder was already there; only one that this run made is marked.
  if (!made.empty()) created_paths->Mark(resolved_cab_path_);
}

// Names only the first cabinet; the extractor finds the others of a set through their headers.
void ExtractComponent::Extract() {
  const std::wstring first = GetCabName(1);
  LogLine({"Extracting '", first, "' for component '", DisplayKey(component_key_), "'"});
  first_cabinet_ = first;
  // Entries and marks of an earlier run must not count for this one.
  digests_.clear();
  std::vector<CabinetDigest> record;
  // With a record present, every file must be in it: if no line belongs to this set, digests_
  // stays empty and the first file fails in Recorded.
  recorded_ = LoadCabinetDigests(module_, record);
  if (recorded_) {
    for (const CabinetDigest& digest : record) {
      // The record covers all sets of the executable; only the lines of this one are taken, with
      // case ignored.
      if (CompareStringOrdinal(digest.cabinet.c_str(), -1, first.c_str(), -1, TRUE) == CSTR_EQUAL) {
        digests_[PathKey(digest.path)] = RecordedFile{digest};
      }
    }
  } else {
    LogLine({"No SHA-256 record for '", first, "': the extracted files are not checked"});
  }

  // An LZMA payload (corvane-pack /Compression lzma) or a cabinet set, told by its first bytes.
  const BYTE* data = nullptr;
  DWORD size = 0;
  const bool lzma =
      Cabinet::FindResourceBlock(module_, first, kCabResourceType, data, size) && Cabinet::IsLzmaPayload(data, size);
  Cabinet::LzmaExtract lzma_extract;
  Cabinet::CExtractResource cabinet_extract;
  // The common base lets setup, logging and error text be written once for both formats.
  Cabinet::Extraction& extract = lzma ? static_cast<Cabinet::Extraction&>(lzma_extract) : cabinet_extract;
  Cabinet::Callbacks callbacks;
  callbacks.before_file = &ExtractCallbacks::BeforeFile;
  callbacks.after_file = &ExtractCallbacks::AfterFile;
  callbacks.progress = &ExtractCallbacks::Progress;
  extract.SetCallbacks(callbacks);
  extract.SetProgressInterval(progress_interval);
  extract.SetFileDigests(recorded_);
  // An LZMA payload does not need cabinet.dll. A missing resource also takes the cabinet route,
  // whose open then reports it.
  if (!lzma && !cabinet_extract.Initialize()) {
    ThrowError({"Error initializing cabinet.dll: ", cabinet_extract.GetErrorText()});
  }
  bool extracted = false;
  try {
    extracted = lzma ? lzma_extract.ExtractResource(module_, first, kCabResourceType, resolved_cab_path_, this)
                     : cabinet_extract.ExtractResource(module_, first, kCabResourceType, resolved_cab_path_, this);
  } catch (...) {
    // Logged on this path too, because the exception skips the call below.
    LogRemoved(extract);
    throw;
  }
  LogRemoved(extract);
  if (!extracted) ThrowSetError(extract.GetErrorText());
  // The callbacks see only files that are present, so recorded files missing from the cabinet can
  // be found only after the whole run.
  for (const auto& entry : digests_) {
    if (!entry.second.verified) {
      ThrowSetError(
          Concat({entry.second.digest.path, " is in the SHA-256 record but was not extracted from the cabinet"}));
    }
  }
}

int32_t ExtractComponent::ExecOnThread() {
  // A module without cabinets for this component is a success with nothing to do.
  if (GetCabCount() != 0) Extract();
  return 0;
}

// Returns a reference into digests_, so that AfterFile can set the mark on the entry itself.
ExtractComponent::RecordedFile& ExtractComponent::Recorded(const std::wstring& cabinet_path) {
  auto found = digests_.find(PathKey(cabinet_path));
  if (found == digests_.end()) ThrowSetError(Concat({cabinet_path, " is not in the SHA-256 record of the executable"}));
  return found->second;
}

void ExtractComponent::ThrowSetError(const std::wstring& text) const {
  ThrowError({"Error extracting '", first_cabinet_, "': ", text});
}

// Polled before each file and on each progress report; the exception is what ends the extraction.
void ExtractComponent::ThrowIfCancelled() const {
  if (cancelled) ThrowError(cancelled_message.empty() ? std::wstring(L"Cancelled by user") : cancelled_message);
}

ExtractCabProcessor::ExtractCabProcessor(HMODULE module, const std::wstring& id, StatusReceiver receiver)
    : ExtractComponent(module, id), receiver_(std::move(receiver)) {}

ExtractCabProcessor::~ExtractCabProcessor() {
  // OnStatus reaches receiver_, which goes before the base waits.
  try {
    Wait();
  } catch (const std::exception&) {
  }
}

void ExtractCabProcessor::OnStatus(const std::wstring& text) {
  if (receiver_) receiver_(text);
}

// With a window, running the processor is left to it; without one, Exec is called here directly.
void RunExtraction(const shared_any<ExtractCabProcessor>& processor, const ExtractionWindow& window) {
  if (window) {
    window(processor);
  } else {
    processor->Exec();
  }
}

void ExtractEmbeddedCabinets(const ExtractionRequest& request, const ExtractionWindow& window) {
  auto processor = MakeShared<ExtractCabProcessor>(request.module, request.id);
  const unsigned count = processor->GetCabCount();
  const std::wstring display_id = request.id.empty() ? L"*" : request.id;
  // Returns before anything is run, so a component without cabinets gets no window.
  if (count == 0) {
    LogLine({"Extracting embedded files for component '", display_id, "': NO FILES EMBEDDED"});
    return;
  }
  LogLine({"Extracting embedded files for component '", display_id, "': ", NumberText(count), " CAB(s)"});
  // The work reads these members, so they are set before it starts. An empty path leaves the
  // choice of folder to ResolvePath.
  processor->cab_path = request.cab_path;
  // Expanded now because ThrowIfCancelled uses the text as it stands; a bad variable therefore
  // fails before anything is extracted.
  processor->cancelled_message = ExpandAllVariables(request.cancelled_message);
  processor->created_paths = request.created_paths;
  RunExtraction(processor, window);
}
