#include "transfer/cabinet.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/dll_function.h"
#include "platform/files.h"
#include "platform/text.h"

namespace Cabinet {

namespace {

// The FDI file operations have no context argument: the active instance of the
// thread stands in for it.
thread_local CExtract* active_instance = nullptr;

const char kResourcePseudoName[] = "*RESOURCE";

// A part that Windows takes for a device whatever the folder: the name before the first
// dot, trailing blanks dropped ("nul .txt" is NUL).
bool IsDeviceName(const std::wstring& part) {
  std::wstring base = part.substr(0, part.find(L'.'));
  base = base.substr(0, base.find_last_not_of(L' ') + 1);
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices) {
    if (CompareStringOrdinal(base.c_str(), -1, device, -1, TRUE) == CSTR_EQUAL) return true;
  }
  return base.size() == 4 && (CompareStringOrdinal(base.c_str(), 3, L"COM", 3, TRUE) == CSTR_EQUAL ||
                              CompareStringOrdinal(base.c_str(), 3, L"LPT", 3, TRUE) == CSTR_EQUAL) &&
         base[3] >= L'1' && base[3] <= L'9';
}

}  // namespace

const char CExtractMemory::kMemoryPrefix[] = "*CABINET\\";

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
  };
  for (const Message& message : kMessages) {
    if (message.code == code) return Utf8ToWide(message.text);
  }
  return std::wstring();
}

CExtract::CExtract() : thread_id_(GetCurrentThreadId()) {}

CExtract::~CExtract() { CleanUp(); }

bool CExtract::Initialize() {
  if (GetCurrentThreadId() != thread_id_) {
    SetError(kWrongThread);
    return false;
  }
  if (active_instance != nullptr && active_instance != this) {
    SetError(kInstanceActive);
    return false;
  }
  active_instance = this;
  registered_ = true;
  if (!library_) {
    library_.reset(LoadSystemLibrary(L"Cabinet.dll"));
    if (library_) {
      HMODULE module = library_.get();
      fdi_create_ = reinterpret_cast<FdiCreateFunction>(reinterpret_cast<void*>(GetProcAddress(module, "FDICreate")));
      fdi_copy_ = reinterpret_cast<FdiCopyFunction>(reinterpret_cast<void*>(GetProcAddress(module, "FDICopy")));
      fdi_is_cabinet_ =
          reinterpret_cast<FdiIsCabinetFunction>(reinterpret_cast<void*>(GetProcAddress(module, "FDIIsCabinet")));
      fdi_destroy_ = reinterpret_cast<FdiDestroyFunction>(reinterpret_cast<void*>(GetProcAddress(module, "FDIDestroy")));
    }
    if (!library_ || !fdi_create_ || !fdi_copy_ || !fdi_is_cabinet_ || !fdi_destroy_) {
      const DWORD system_code = GetLastError();
      // Forgotten, so that the next attempt loads it again.
      library_.reset();
      fdi_create_ = nullptr;
      fdi_copy_ = nullptr;
      fdi_is_cabinet_ = nullptr;
      fdi_destroy_ = nullptr;
      SetError(kLoadLibraryFailed, system_code);
      return false;
    }
  }
  if (context_ == nullptr) {
    erf_ = ERF();
    context_ = fdi_create_(&CExtract::Allocate, &CExtract::Free, &CExtract::OpenThunk, &CExtract::ReadThunk,
                           &CExtract::WriteThunk, &CExtract::CloseThunk, &CExtract::SeekThunk, cpu80386, &erf_);
    if (context_ == nullptr) {
      SetError(erf_.erfOper != 0 ? erf_.erfOper : kAllocationFailed);
      return false;
    }
  }
  return true;
}

void CExtract::CleanUp() {
  CloseAll();
  if (context_ != nullptr && fdi_destroy_ != nullptr) fdi_destroy_(context_);
  context_ = nullptr;
  if (registered_ && active_instance == this) active_instance = nullptr;
  registered_ = false;
  fdi_create_ = nullptr;
  fdi_copy_ = nullptr;
  fdi_is_cabinet_ = nullptr;
  fdi_destroy_ = nullptr;
  library_.reset();
}

void CExtract::SetError(int code, DWORD system_code, const std::wstring& detail) {
  error_.code = code;
  error_.system_code = system_code;
  error_.detail = detail;
}

std::wstring CExtract::GetErrorText() const {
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

bool CExtract::ExtractFile(const std::wstring& cabinet_file, const std::wstring& target, void* user_data) {
  const std::string path = WideToAnsi(cabinet_file);
  const size_t slash = path.find_last_of("\\/");
  const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  return ExtractSet(directory, path.substr(directory.size()), target, user_data);
}

bool CExtract::ExtractSet(const std::string& directory, const std::string& first_name, const std::wstring& target,
                          void* user_data) {
  if (GetCurrentThreadId() != thread_id_) {
    SetError(kWrongThread);
    return false;
  }
  if (context_ == nullptr || active_instance != this) {
    SetError(kInvalidParameters);
    return false;
  }
  std::wstring folder = target;
  if (folder.size() >= 2 && folder.back() != L'\\') folder += L'\\';
  if (folder.size() <= 2) {
    SetError(kInvalidParameters);
    return false;
  }
  SetError(kSuccess);
  target_ = folder;
  user_data_ = user_data;
  abort_requested_ = false;
  callback_error_ = nullptr;
  removed_files_.clear();
  removal_failure_.clear();

  // The few cabinets of a set, in a list: a std::set would bring its own tree code.
  std::vector<std::string> visited;
  std::string name = first_name;
  bool ok = true;
  while (!name.empty()) {
    std::string lowered = name;
    CharLowerBuffA(&lowered[0], static_cast<DWORD>(lowered.size()));
    if (std::find(visited.begin(), visited.end(), lowered) != visited.end()) {
      // A set whose headers name a cabinet twice would never end.
      SetError(kWrongCabinet);
      ok = false;
      break;
    }
    visited.push_back(lowered);
    next_cabinet_.clear();
    cabinet_info_seen_ = false;
    std::string cabinet = name;
    std::string path = directory;
    erf_ = ERF();
    if (!fdi_copy_(context_, &cabinet[0], &path[0], 0, &CExtract::Notify, nullptr, this)) {
      if (error_.code == kSuccess) SetError(erf_.erfOper != 0 ? erf_.erfOper : kUserAbort);
      ok = false;
      break;
    }
    if (callback_error_) break;
    name = next_cabinet_;
  }
  CloseAll();
  user_data_ = nullptr;
  if (callback_error_) {
    std::exception_ptr error = callback_error_;
    callback_error_ = nullptr;
    std::rethrow_exception(error);
  }
  return ok;
}

CExtract::Stream* CExtract::AddStream() {
  streams_.push_back(std::unique_ptr<Stream>(new Stream()));
  return streams_.back().get();
}

void CExtract::RemoveStream(Stream* stream) {
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if (it->get() == stream) {
      streams_.erase(it);
      return;
    }
  }
}

void CExtract::CloseAll() {
  for (const auto& stream : streams_) {
    if (stream->output) {
      stream->file.reset();
      // Still open at the end: the decompressor never finished it.
      RemoveIncomplete(stream->info.full_path);
    }
  }
  streams_.clear();
}

CExtract::Stream* CExtract::FindStream(INT_PTR handle) {
  for (const auto& stream : streams_) {
    if (reinterpret_cast<INT_PTR>(stream.get()) == handle) return stream.get();
  }
  return nullptr;
}

void CExtract::RemoveIncomplete(const std::wstring& path) {
  // Attributes from the cabinet (read-only among them) are set only once a file is whole,
  // but a refused whole file has them.
  SetAttributesAt(path, FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileAt(path) || GetLastError() == ERROR_FILE_NOT_FOUND) {
    removed_files_.push_back(path);
  } else if (removal_failure_.empty()) {
    removal_failure_ = Concat({path, " (", SystemMessageText(GetLastError()), ")"});
  }
}

bool CExtract::CheckSignature(const BYTE* bytes, DWORD size) {
  if (size >= 4 && std::memcmp(bytes, "MSCF", 4) == 0) return true;
  SetError(size >= 4 && std::memcmp(bytes, "CRYP", 4) == 0 ? kEncrypted : kNotACabinet);
  return false;
}

bool CExtract::IsAbortRequested() { return abort_requested_; }

CExtract::Stream* CExtract::Open(const std::string& name) {
  const std::wstring path = AnsiToWide(name);
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    SetError(kCabinetNotFound, GetLastError());
    return nullptr;
  }
  BYTE signature[4] = {};
  DWORD read = 0;
  if (!ReadFile(file.get(), signature, sizeof(signature), &read, nullptr)) read = 0;
  if (!CheckSignature(signature, read)) return nullptr;
  SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
  Stream* stream = AddStream();
  stream->file = std::move(file);
  return stream;
}

UINT CExtract::Read(Stream& stream, void* buffer, UINT count) {
  DWORD read = 0;
  if (!ReadFile(stream.file.get(), buffer, count, &read, nullptr)) return static_cast<UINT>(-1);
  return read;
}

UINT CExtract::Write(Stream& stream, const void* buffer, UINT count) {
  if (IsAbortRequested()) return static_cast<UINT>(-1);
  DWORD written = 0;
  if (!WriteFile(stream.file.get(), buffer, count, &written, nullptr) || written != count) {
    SetError(kTargetFile, GetLastError());
    return static_cast<UINT>(-1);
  }
  if (stream.output) {
    if (stream.hash) stream.hash->Update(buffer, written);
    stream.written += written;
    const DWORD now = GetTickCount();
    if (progress_interval_ == 0 || now - stream.last_report > progress_interval_ ||
        stream.written >= stream.info.size) {
      stream.last_report = now;
      ReportProgress(stream);
    }
  }
  return written;
}

int CExtract::Close(Stream& stream) {
  // An output file the decompressor closes itself never got its close notification
  // (which takes it off the list): it is not whole.
  const bool incomplete = stream.output;
  const std::wstring path = stream.info.full_path;
  RemoveStream(&stream);
  if (incomplete) RemoveIncomplete(path);
  return 0;
}

long CExtract::Seek(Stream& stream, long offset, int origin) {
  // The running digest follows the bytes in the order written; once the decompressor moves
  // within an output file, only reading it back tells what it holds.
  if (stream.output) stream.hash.reset();
  const DWORD method = origin == SEEK_CUR ? FILE_CURRENT : origin == SEEK_END ? FILE_END : FILE_BEGIN;
  const DWORD position = SetFilePointer(stream.file.get(), offset, nullptr, method);
  return position == INVALID_SET_FILE_POINTER ? -1 : static_cast<long>(position);
}

void CExtract::ReportProgress(Stream& stream) {
  if (callbacks_.progress == nullptr) return;
  // An empty file is complete as soon as it exists.
  const uint32_t total = stream.info.size;
  const float percentage =
      total == 0 ? 100.0f : static_cast<float>(stream.written) * 100.0f / static_cast<float>(total);
  callbacks_.progress(stream.info.cabinet_path, stream.info.full_path, total, stream.written, percentage, user_data_);
}

void* DIAMONDAPI CExtract::Allocate(ULONG size) { return std::malloc(size); }

void DIAMONDAPI CExtract::Free(void* memory) { std::free(memory); }

INT_PTR DIAMONDAPI CExtract::OpenThunk(char* name, int /*flags*/, int /*mode*/) {
  CExtract* self = active_instance;
  if (self == nullptr || name == nullptr) return -1;
  try {
    Stream* stream = self->Open(name);
    return stream == nullptr ? -1 : reinterpret_cast<INT_PTR>(stream);
  } catch (...) {
    self->callback_error_ = std::current_exception();
    return -1;
  }
}

UINT DIAMONDAPI CExtract::ReadThunk(INT_PTR handle, void* buffer, UINT count) {
  CExtract* self = active_instance;
  Stream* stream = self != nullptr ? self->FindStream(handle) : nullptr;
  if (stream == nullptr) return static_cast<UINT>(-1);
  return self->Read(*stream, buffer, count);
}

UINT DIAMONDAPI CExtract::WriteThunk(INT_PTR handle, void* buffer, UINT count) {
  CExtract* self = active_instance;
  Stream* stream = self != nullptr ? self->FindStream(handle) : nullptr;
  if (stream == nullptr) return static_cast<UINT>(-1);
  // Wine's FDI goes on writing after a failed write: once a callback has failed,
  // nothing more may reach the file.
  if (self->callback_error_) return static_cast<UINT>(-1);
  try {
    return self->Write(*stream, buffer, count);
  } catch (...) {
    self->callback_error_ = std::current_exception();
    return static_cast<UINT>(-1);
  }
}

int DIAMONDAPI CExtract::CloseThunk(INT_PTR handle) {
  CExtract* self = active_instance;
  Stream* stream = self != nullptr ? self->FindStream(handle) : nullptr;
  if (stream == nullptr) return -1;
  return self->Close(*stream);
}

long DIAMONDAPI CExtract::SeekThunk(INT_PTR handle, long offset, int origin) {
  CExtract* self = active_instance;
  Stream* stream = self != nullptr ? self->FindStream(handle) : nullptr;
  if (stream == nullptr) return -1;
  return self->Seek(*stream, offset, origin);
}

INT_PTR DIAMONDAPI CExtract::Notify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION notification) {
  CExtract* self = static_cast<CExtract*>(notification->pv);
  if (self->callback_error_) return -1;
  try {
    switch (type) {
      case fdintCABINET_INFO: return self->OnCabinetInfo(notification);
      case fdintCOPY_FILE: return self->OnCopyFile(notification);
      case fdintCLOSE_FILE_INFO: return self->OnCloseFile(notification);
      case fdintNEXT_CABINET:
        // Called again after a failed open of the next cabinet: give up instead of looping.
        if (notification->fdie != FDIERROR_NONE) return -1;
        return self->IsAbortRequested() ? -1 : 0;
      default: return 0;
    }
  } catch (...) {
    self->callback_error_ = std::current_exception();
    // The close notification fails with FALSE; the others with -1.
    return type == fdintCLOSE_FILE_INFO ? FALSE : -1;
  }
}

INT_PTR CExtract::OnCabinetInfo(PFDINOTIFICATION notification) {
  // Only the cabinet this run was started on names the next one to run on.
  if (!cabinet_info_seen_) {
    cabinet_info_seen_ = true;
    next_cabinet_ = notification->psz1 != nullptr ? notification->psz1 : "";
  }
  return IsAbortRequested() ? -1 : 0;
}

INT_PTR CExtract::OnCopyFile(PFDINOTIFICATION notification) {
  if (IsAbortRequested()) {
    SetError(kUserAbort);
    return -1;
  }
  FileInfo info;
  const char* name = notification->psz1 != nullptr ? notification->psz1 : "";
  info.cabinet_path = (notification->attribs & _A_NAME_IS_UTF) != 0 ? Utf8ToWide(name) : AnsiToWide(name);
  info.size = static_cast<uint32_t>(notification->cb);
  info.attributes = notification->attribs;
  info.date = notification->date;
  info.time = notification->time;

  std::wstring relative = info.cabinet_path;
  for (wchar_t& c : relative) {
    if (c == L'/') c = L'\\';
  }
  // Refused before anything is created: nothing may land outside the target folder.
  std::wstring reason = UnsafeNameReason(info.cabinet_path);
  if (reason.empty()) {
    const std::wstring target_full = FullPath(target_);
    const std::wstring candidate_full = FullPath(Concat({target_, relative}));
    if (target_full.empty() || candidate_full.size() <= target_full.size() ||
        CompareStringOrdinal(candidate_full.c_str(), static_cast<int>(target_full.size()), target_full.c_str(),
                             static_cast<int>(target_full.size()), TRUE) != CSTR_EQUAL) {
      reason = L"it leaves the target folder";
    }
  }
  if (!reason.empty()) {
    SetError(kUnsafeFileName, 0, Concat({info.cabinet_path, " (", reason, ")"}));
    return -1;
  }
  const size_t slash = relative.find_last_of(L'\\');
  info.folder_part = slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash + 1);
  info.file_name = relative.substr(info.folder_part.size());
  info.output_folder = Concat({target_, info.folder_part});
  info.full_path = Concat({info.output_folder, info.file_name});

  if (callbacks_.before_file != nullptr && !callbacks_.before_file(info, user_data_)) return 0;

  try {
    CreateDirectories(info.output_folder);
  } catch (const std::exception&) {
    // The helper's message has no code; asking once more gives the system's reason.
    DWORD code = ERROR_PATH_NOT_FOUND;
    if (!CreateDirectoryAt(info.output_folder)) code = GetLastError();
    SetError(kTargetFile, code);
    return -1;
  }
  FileHandle file = OpenFileAt(info.full_path, GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (!file && GetLastError() == ERROR_ACCESS_DENIED) {
    // A read-only file of an earlier extraction into the same folder is replaced too.
    const DWORD existing = GetAttributesAt(info.full_path);
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0 &&
        (existing & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        SetAttributesAt(info.full_path, existing & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
      file = OpenFileAt(info.full_path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    } else {
      SetLastError(ERROR_ACCESS_DENIED);
    }
  }
  if (!file) {
    SetError(kTargetFile, GetLastError());
    return -1;
  }
  Stream* stream = AddStream();
  stream->file = std::move(file);
  stream->output = true;
  if (file_digests_) stream->hash.reset(new Sha256());
  stream->info = info;
  stream->written = 0;
  stream->last_report = GetTickCount();
  ReportProgress(*stream);
  return reinterpret_cast<INT_PTR>(stream);
}

INT_PTR CExtract::OnCloseFile(PFDINOTIFICATION notification) {
  Stream* stream = FindStream(notification->hf);
  if (stream == nullptr || !stream->output) return FALSE;
  FileInfo info = stream->info;
  const std::wstring& full_path = info.full_path;
  if (stream->written != info.size) {
    // The decompressor ended the file early: it is not what the cabinet announced.
    SetError(kCorruptCabinet);
    stream->file.reset();
    RemoveStream(stream);
    RemoveIncomplete(full_path);
    return FALSE;
  }
  FILETIME stored = {};
  FILETIME utc = {};
  if (DosDateTimeToFileTime(notification->date, notification->time, &stored)) {
    if ((notification->attribs & 0x100) != 0) {
      utc = stored;
    } else {
      LocalFileTimeToFileTime(&stored, &utc);
    }
    SetFileTime(stream->file.get(), &utc, nullptr, &utc);
  }
  if (stream->hash) info.sha256 = stream->hash->HexDigest();
  RemoveStream(stream);
  const DWORD attributes = notification->attribs & 0x27;
  SetAttributesAt(full_path, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
  if (callbacks_.after_file != nullptr) {
    try {
      callbacks_.after_file(info, user_data_);
    } catch (...) {
      // Refused by the caller (a digest that does not match): it must not stay.
      RemoveIncomplete(full_path);
      throw;
    }
  }
  return TRUE;
}

CExtract::Stream* CExtractMemory::Open(const std::string& name) {
  const size_t prefix = sizeof(kMemoryPrefix) - 1;
  if (name.size() < prefix || CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), static_cast<int>(prefix),
                                             kMemoryPrefix, static_cast<int>(prefix)) != CSTR_EQUAL) {
    return CExtract::Open(name);
  }
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!OpenMemoryBlock(name, data, size)) return nullptr;
  if (!CheckSignature(data, size)) return nullptr;
  Stream* stream = AddStream();
  stream->data = data;
  stream->size = size;
  return stream;
}

UINT CExtractMemory::Read(Stream& stream, void* buffer, UINT count) {
  return stream.data != nullptr ? ReadMemoryBlock(stream, buffer, count) : CExtract::Read(stream, buffer, count);
}

long CExtractMemory::Seek(Stream& stream, long offset, int origin) {
  return stream.data != nullptr ? SeekMemoryBlock(stream, offset, origin) : CExtract::Seek(stream, offset, origin);
}

int CExtractMemory::Close(Stream& stream) {
  if (stream.data != nullptr) CloseMemoryBlock(stream);
  return CExtract::Close(stream);
}

UINT CExtractMemory::ReadMemoryBlock(Stream& stream, void* buffer, UINT count) {
  const DWORD available = stream.position < stream.size ? stream.size - stream.position : 0;
  const DWORD length = count < available ? count : available;
  std::memcpy(buffer, stream.data + stream.position, length);
  stream.position += length;
  return length;
}

long CExtractMemory::SeekMemoryBlock(Stream& stream, long offset, int origin) {
  long long base = origin == SEEK_CUR ? stream.position : origin == SEEK_END ? stream.size : 0;
  const long long position = base + offset;
  if (position < 0 || position > static_cast<long long>(stream.size)) return -1;
  stream.position = static_cast<DWORD>(position);
  return static_cast<long>(position);
}

void CExtractMemory::CloseMemoryBlock(Stream& stream) {
  stream.data = nullptr;
  stream.size = 0;
}

bool CExtractResource::ExtractResource(HMODULE module, const std::wstring& first_name, const std::wstring& type,
                                       const std::wstring& target, void* user_data) {
  module_ = module != nullptr ? module : GetModuleHandleW(nullptr);
  first_name_ = WideToAnsi(first_name);
  type_ = type;
  return ExtractSet(kMemoryPrefix, kResourcePseudoName, target, user_data);
}

bool CExtractResource::OpenMemoryBlock(const std::string& name, const BYTE*& data, DWORD& size) {
  // The first open is the pseudo name and means the caller's cabinet; later ones are
  // the continuations, named by the headers.
  std::string resource = name.substr(name.find_last_of('\\') + 1);
  if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, resource.c_str(), -1, kResourcePseudoName, -1) == CSTR_EQUAL) {
    resource = first_name_;
  }
  const std::wstring wide_name = AnsiToWide(resource);
  HRSRC found = FindResourceW(module_, wide_name.c_str(), type_.c_str());
  HGLOBAL loaded = found != nullptr ? LoadResource(module_, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD length = found != nullptr ? SizeofResource(module_, found) : 0;
  if (bytes == nullptr || length == 0) {
    SetError(kResourceNotFound);
    return false;
  }
  data = static_cast<const BYTE*>(bytes);
  size = length;
  return true;
}

}  // namespace Cabinet
