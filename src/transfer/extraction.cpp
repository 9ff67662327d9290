#include "transfer/extraction.h"

#include <cstring>
#include <cwchar>
#include <exception>

#include <winternl.h>

#include "platform/dll_function.h"
#include "platform/files.h"
#include "platform/text.h"

namespace Cabinet {

namespace {

// A part that Windows takes for a device whatever the folder: the name before the first
// dot, trailing blanks dropped ("nul .txt" is NUL).
bool IsDeviceName(const std::wstring& part) {
  std::wstring base = part.substr(0, part.find(L'.'));
  base = base.substr(0, base.find_last_not_of(L' ') + 1);
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (CompareStringOrdinal(base.c_str(), -1, device, -1, TRUE) == CSTR_EQUAL) return true;
  }
  return base.size() == 4 &&
         (CompareStringOrdinal(base.c_str(), 3, L"COM", 3, TRUE) == CSTR_EQUAL ||
          CompareStringOrdinal(base.c_str(), 3, L"LPT", 3, TRUE) == CSTR_EQUAL) &&
         base[3] >= L'1' && base[3] <= L'9';
}

}  // namespace

std::wstring UnsafeNameReason(const std::wstring& name) {
  if (name.empty()) return L"the name is empty";
  if (name[0] == L'\\' || name[0] == L'/') return L"it starts at a root";
  if (name.find(L':') != std::wstring::npos) return L"':' names a drive or a stream";
  for (wchar_t c : name) {
    if (c < 0x20) return L"a control character cannot be part of a file name";
    if (std::wcschr(L"<>\"|?*", c) != nullptr)
      return Concat({"'", std::wstring_view(&c, 1), "' cannot be part of a file name"});
  }
  for (const std::wstring& part : Split(ReplaceAll(name, L"/", L"\\"), L"\\")) {
    if (part.empty() || part == L".") continue;
    if (part.find_first_not_of(L". ") == std::wstring::npos) return Concat({"'", part, "' leaves the folder"});
    if (IsDeviceName(part)) return Concat({"'", part, "' is a device name"});
  }
  return std::wstring();
}

std::wstring ErrorMessage(int code) {
  // A table of narrow texts: half the bytes of wide literals.
  struct Message {
    int code;
    const char* text;
  };
  static const Message kMessages[] = {
      {kSuccess, "Success"},
      {kCabinetNotFound, "Cabinet file (or part of splitted CAB) not found"},
      {kNotACabinet, "The file is not a cabinet"},
      {kUnknownVersion, "Unknown cabinet version"},
      {kCorruptCabinet, "Corrupt cabinet"},
      {kAllocationFailed, "Memory allocation failed"},
      {kBadCompressionType, "Unknown compression type"},
      {kMdiFail, "Failure decompressing data"},
      {kTargetFile, "Failure writing to target file"},
      {kReserveMismatch, "Cabinets in set have different RESERVE sizes"},
      {kWrongCabinet, "Cabinet returned on fdintNEXT_CABINET is incorrect"},
      {kUserAbort, "User aborted"},
      {kLoadLibraryFailed, "Could not load Cabinet.dll"},
      {kInvalidParameters, "Invalid parameters passed to extraction function. Read the documentation!"},
      {kResourceNotFound, "The specified resource could not be opened."},
      {kEncrypted, "The CAB archive is encrypted but no decryption key was set."},
      {kWrongThread, "Cabinet.dll does not support calling the same CAB context from two different threads."},
      {kInstanceActive,
       "There must be only one CExtract instance per thread at the same time! Call CleanUp() before you use "
       "another instance in the same thread!"},
      {kUnsafeFileName, "Unsafe file name in the cabinet"},
      {kCorruptStream, "The compressed data is damaged"},
  };
  for (const Message& message : kMessages) {
    if (message.code == code) return Utf8ToWide(message.text);
  }
  return std::wstring();
}

void Extraction::SetError(int code, DWORD system_code, const std::wstring& detail) {
  error_.code = code;
  error_.system_code = system_code;
  error_.detail = detail;
}

std::wstring Extraction::GetErrorText() const {
  if (error_.code == kSuccess) return ErrorMessage(kSuccess);
  std::wstring text = ErrorMessage(error_.code);
  if (text.empty()) text = Concat({"Error ", NumberText(error_.code)});
  if (!error_.detail.empty()) text.append(L": ").append(error_.detail);
  if (!removal_failure_.empty()) {
    text.append(L"; the incomplete file ").append(removal_failure_).append(L" could not be removed");
  } else if (!removed_files_.empty()) {
    text.append(L"; the incomplete file ").append(removed_files_.back()).append(L" was removed");
  }
  if (error_.system_code != 0) {
    std::wstring system_text = SystemMessageText(error_.system_code);
    if (system_text.empty()) system_text = L"Microsoft has no explanation for this error code.";
    text.append(L"\nError ").append(NumberText(error_.system_code)).append(L": ").append(system_text);
  }
  return text;
}

bool FindResourceBlock(HMODULE module, const std::wstring& name, const std::wstring& type, const BYTE*& data,
                       DWORD& size) {
  HRSRC found = FindResourceW(module, name.c_str(), type.c_str());
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  data = static_cast<const BYTE*>(loaded != nullptr ? LockResource(loaded) : nullptr);
  size = found != nullptr ? SizeofResource(module, found) : 0;
  return data != nullptr && size != 0;
}

bool Extraction::BeginRun(const std::wstring& target, void* user_data) {
  std::wstring folder = target;
  if (folder.size() >= 2 && folder.back() != L'\\') folder += L'\\';
  if (folder.size() <= 2) {
    SetError(kInvalidParameters);
    return false;
  }
  SetError(kSuccess);
  target_ = folder;
  target_full_ = FullPath(folder);
  folders_.clear();
  user_data_ = user_data;
  abort_requested_ = false;
  removed_files_.clear();
  removal_failure_.clear();
  hasher_busy_ = false;
  return true;
}

const Extraction::Folder* Extraction::MakeFolder(const std::wstring& path) {
  // Files come folder by folder: the last one made is the likeliest.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
    if ((*it)->path == path) return it->get();
  }
  if (!CreateDirectoryAt(path) && GetLastError() != ERROR_ALREADY_EXISTS) {
    // A parent is missing too: made from the root down, once for the folder.
    try {
      CreateDirectories(path);
    } catch (const std::exception&) {
      // The helper's message has no code; asking once more gives the system's reason.
      DWORD code = ERROR_PATH_NOT_FOUND;
      if (!CreateDirectoryAt(path)) code = GetLastError();
      SetError(kTargetFile, code);
      return nullptr;
    }
  }
  std::unique_ptr<Folder> folder(new Folder{path, FileHandle()});
  folder->handle =
      OpenFileAt(path, FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE,
                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!folder->handle) {
    SetError(kTargetFile, GetLastError());
    return nullptr;
  }
  folders_.push_back(std::move(folder));
  return folders_.back().get();
}

namespace {

// What ntdll's calls take: a name relative to an open folder.
struct RelativeName {
  UNICODE_STRING text;
  OBJECT_ATTRIBUTES attributes;
  RelativeName(HANDLE folder, const std::wstring& name) {
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    attributes = {sizeof(attributes), folder, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
  }
};

// FILE_RENAME_INFORMATION, which MinGW's headers lack.
struct RenameInformation {
  BOOLEAN replace_if_exists;
  HANDLE root_directory;
  ULONG name_length;
  WCHAR name[1];
};

const ULONG kFileCreate = 2;        // FILE_CREATE: fails when the name exists
const ULONG kCreateOptions = 0x60;  // FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT

// A function of ntdll, which every process has loaded from the system folder.
template <typename Signature>
Signature* NtFunction(const char* name) {
  return ProcedureAddress<Signature>(GetModuleHandleW(L"ntdll.dll"), name);
}

// The system's code of a failed ntdll call.
bool Succeeded(NTSTATUS status, DWORD& code) {
  code = ERROR_SUCCESS;
  if (status >= 0) return true;
  static const auto to_code = NtFunction<decltype(RtlNtStatusToDosError)>("RtlNtStatusToDosError");
  code = to_code != nullptr ? to_code(status) : ERROR_GEN_FAILURE;
  return false;
}

}  // namespace

bool Extraction::CreateIn(const Folder& folder, const std::wstring& name, FileHandle& file, DWORD& code) {
  // Looked up once: this runs for every file.
  static const auto create = NtFunction<decltype(NtCreateFile)>("NtCreateFile");
  RelativeName relative(folder.handle.get(), name);
  IO_STATUS_BLOCK io = {};
  HANDLE handle = nullptr;
  code = ERROR_PROC_NOT_FOUND;
  if (create == nullptr ||
      !Succeeded(create(&handle, GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE, &relative.attributes, &io,
                        nullptr, FILE_ATTRIBUTE_NORMAL, 0, kFileCreate, kCreateOptions, nullptr, 0),
                 code)) {
    return false;
  }
  file.reset(handle);
  return true;
}

bool Extraction::MoveInto(HANDLE file, const Folder& folder, const std::wstring& name, DWORD& code) {
  static const auto set = NtFunction<decltype(NtSetInformationFile)>("NtSetInformationFile");
  const ULONG bytes = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::vector<BYTE> buffer(sizeof(RenameInformation) + bytes);
  RenameInformation* rename = reinterpret_cast<RenameInformation*>(buffer.data());
  rename->replace_if_exists = TRUE;
  rename->root_directory = folder.handle.get();
  rename->name_length = bytes;
  std::memcpy(rename->name, name.data(), bytes);
  IO_STATUS_BLOCK io = {};
  code = ERROR_PROC_NOT_FOUND;
  return set != nullptr &&
         Succeeded(set(file, &io, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation), code);
}

std::unique_ptr<Extraction::Output> Extraction::BeginFile(FileInfo info, bool& skipped) {
  skipped = false;
  const std::wstring relative = ReplaceAll(info.cabinet_path, L"/", L"\\");
  // Refused before anything is created: nothing may land outside the target folder.
  std::wstring reason = UnsafeNameReason(info.cabinet_path);
  if (reason.empty()) {
    const std::wstring candidate_full = FullPath(Concat({target_, relative}));
    if (target_full_.empty() || candidate_full.size() <= target_full_.size() ||
        CompareStringOrdinal(candidate_full.c_str(), static_cast<int>(target_full_.size()), target_full_.c_str(),
                             static_cast<int>(target_full_.size()), TRUE) != CSTR_EQUAL) {
      reason = L"it leaves the target folder";
    }
  }
  if (!reason.empty()) {
    SetError(kUnsafeFileName, 0, Concat({info.cabinet_path, " (", reason, ")"}));
    return nullptr;
  }
  const size_t slash = relative.find_last_of(L'\\');
  info.folder_part = slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash + 1);
  info.file_name = relative.substr(info.folder_part.size());
  info.output_folder = Concat({target_, info.folder_part});
  info.full_path = Concat({info.output_folder, info.file_name});

  if (callbacks_.before_file != nullptr && !callbacks_.before_file(info, user_data_)) {
    skipped = true;
    return nullptr;
  }
  const Folder* folder = MakeFolder(info.output_folder);
  if (folder == nullptr) return nullptr;
  std::unique_ptr<Output> output(new Output());
  // A new name of its own: whatever has the name already (a leftover of a killed run, a
  // file of the set) stays untouched. Read access for reading it back, delete access for
  // moving it into place through the handle.
  DWORD code = ERROR_SUCCESS;
  for (unsigned n = 0; n < 100; ++n) {
    output->temporary =
        n == 0 ? Concat({info.file_name, ".cvtmp"}) : Concat({info.file_name, ".", NumberText(n), ".cvtmp"});
    if (CreateIn(*folder, output->temporary, output->file, code) || code != ERROR_ALREADY_EXISTS) break;
  }
  if (!output->file) {
    SetError(kTargetFile, code);
    return nullptr;
  }
  output->folder = folder;
  if (file_digests_) {
    // Small files stay on this thread: a handoff for each would cost more than it saves.
    if (!hasher_busy_ && info.size >= 256 * 1024 && Sha256::ProcessorHasShaExtensions()) {
      try {
        if (!hasher_) hasher_.reset(new Sha256Thread());
        hasher_->Begin();
        output->piped = hasher_busy_ = true;
      } catch (const std::exception&) {
        // No thread to be had: the digest is made here, as for a small file.
      }
    }
    if (!output->piped) output->hash.reset(new Sha256());
  }
  output->info = std::move(info);
  output->last_report = GetTickCount();
  try {
    ReportProgress(*output);
  } catch (...) {
    // Cancelled at its first report: the new file goes again.
    Discard(*output);
    throw;
  }
  return output;
}

bool Extraction::WriteOutput(Output& output, const void* data, DWORD count) {
  DWORD written = 0;
  if (!WriteFile(output.file.get(), data, count, &written, nullptr) || written != count) {
    SetError(kTargetFile, GetLastError());
    return false;
  }
  if (output.piped) {
    hasher_->Update(data, written);
  } else if (output.hash) {
    output.hash->Update(data, written);
  }
  output.written += written;
  const DWORD now = GetTickCount();
  if (progress_interval_ == 0 || now - output.last_report > progress_interval_ || output.written >= output.info.size) {
    output.last_report = now;
    ReportProgress(output);
  }
  return true;
}

void Extraction::ReportProgress(Output& output) {
  if (callbacks_.progress == nullptr) return;
  // An empty file is complete as soon as it exists.
  const uint32_t total = output.info.size;
  const float percentage =
      total == 0 ? 100.0f : static_cast<float>(output.written) * 100.0f / static_cast<float>(total);
  callbacks_.progress(output.info.cabinet_path, output.info.full_path, total, output.written, percentage, user_data_);
}

bool Extraction::FinishFile(std::unique_ptr<Output> output, const FILETIME* utc) {
  Output& out = *output;
  FileInfo& info = out.info;
  if (out.written != info.size) {
    // The decompressor ended the file early: it is not what the cabinet announced.
    SetError(kCorruptCabinet);
    Discard(out);
    return false;
  }
  // Date and attributes in one call on the open file, not by path after closing it.
  FILE_BASIC_INFO basic = {};
  if (utc != nullptr) {
    basic.CreationTime.LowPart = utc->dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(utc->dwHighDateTime);
    basic.LastWriteTime = basic.CreationTime;
  }
  const DWORD attributes = info.attributes & 0x27;
  basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(out.file.get(), FileBasicInfo, &basic, sizeof(basic));
  try {
    if (file_digests_) {
      if (out.piped) {
        out.piped = hasher_busy_ = false;
        info.sha256 = hasher_->HexDigest();
      } else {
        info.sha256 = out.hash ? out.hash->HexDigest() : FileSha256(out.file.get(), info.output_folder + out.temporary);
      }
    }
    // Refused by the caller (a digest that does not match): it must not stay.
    if (callbacks_.after_file != nullptr) callbacks_.after_file(info, user_data_);
  } catch (...) {
    Discard(out);
    throw;
  }
  DWORD code = ERROR_SUCCESS;
  if (!MoveInto(out.file.get(), *out.folder, info.file_name, code)) {
    // A read-only file of an earlier extraction into the same folder is replaced too.
    const DWORD existing = GetAttributesAt(info.full_path);
    if (code == ERROR_ACCESS_DENIED && existing != INVALID_FILE_ATTRIBUTES &&
        (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == FILE_ATTRIBUTE_READONLY &&
        SetAttributesAt(info.full_path, existing & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
      MoveInto(out.file.get(), *out.folder, info.file_name, code);
    }
    if (code != ERROR_SUCCESS) {
      SetError(kTargetFile, code);
      Discard(out);
      return false;
    }
  }
  return true;
}

void Extraction::ForgetDigest(Output& output) {
  if (output.piped) {
    hasher_->Drop();
    output.piped = hasher_busy_ = false;
  }
  output.hash.reset();
}

void Extraction::Discard(Output& output) {
  // Cancelled or failed: the thread stops hashing it (after its current piece at most).
  ForgetDigest(output);
  output.file.reset();
  const std::wstring path = output.info.output_folder + output.temporary;
  // A refused whole file has its attributes (read-only among them) already.
  SetAttributesAt(path, FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileAt(path) || GetLastError() == ERROR_FILE_NOT_FOUND) {
    removed_files_.push_back(output.info.full_path);
  } else if (removal_failure_.empty()) {
    removal_failure_ = Concat({path, " (", SystemMessageText(GetLastError()), ")"});
  }
}

}  // namespace Cabinet
