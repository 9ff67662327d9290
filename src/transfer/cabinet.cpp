/*
 * Runs FDICopy over a cabinet set and answers its callbacks from files or memory blocks.
 * Initialize comes first and fills active_instance; ExtractSet then makes one FDICopy call per
 * cabinet. During that call the thunks reach the object through active_instance, and Notify
 * reaches it through the user pointer. A handle seen by FDI is the address of a Stream in
 * streams_, which holds either a cabinet being read or an output file being written. A callback's
 * exception waits in callback_error_ until FDICopy has returned. The memory classes replace only
 * the opening, reading, seeking and closing of streams.
 */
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

// Stands for the first cabinet whatever its resource is called: FDI joins directory and name and
// asks Open for "*CABINET\*RESOURCE".
const char kResourcePseudoName[] = "*RESOURCE";

}  // namespace

// Ends in a backslash because it is passed to FDI as the directory, which is put in front of each
// cabinet name unchanged.
const char CExtractMemory::kMemoryPrefix[] = "*CABINET\\";

CExtract::CExtract() : thread_id_(GetCurrentThreadId()) {}

CExtract::~CExtract() { CleanUp(); }

bool CExtract::Initialize() {
  // active_instance is thread-local: on another thread the thunks would look into a different
  // slot.
  if (GetCurrentThreadId() != thread_id_) {
    SetError(kWrongThread);
    return false;
  }
  if (active_instance != nullptr && active_instance != this) {
    SetError(kInstanceActive);
    return false;
  }
  // From here on a failure leaves the instance registered; CleanUp or the destructor frees the
  // slot.
  active_instance = this;
  registered_ = true;
  if (!library_) {
    library_.reset(LoadSystemLibrary(L"Cabinet.dll"));
    if (library_) {
      HMODULE module = library_.get();
      fdi_create_ = ProcedureAddress<decltype(::FDICreate)>(module, "FDICreate");
      fdi_copy_ = ProcedureAddress<decltype(::FDICopy)>(module, "FDICopy");
      fdi_is_cabinet_ = ProcedureAddress<decltype(::FDIIsCabinet)>(module, "FDIIsCabinet");
      fdi_destroy_ = ProcedureAddress<decltype(::FDIDestroy)>(module, "FDIDestroy");
    }
    if (!library_ || !fdi_create_ || !fdi_copy_ || !fdi_is_cabinet_ || !fdi_destroy_) {
      // Read before the reset below, since unloading the library may overwrite the thread's last
      // error.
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
    // FDI keeps the address of erf_ and reports later errors through it, so it has to be a member
    // that lives as long as the context.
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

// The order matters: unfinished outputs are discarded first, then the context is destroyed while
// FDIDestroy is still loaded, and the library goes last because the function pointers lead into
// it.
void CExtract::CleanUp() {
  CloseAll();
  if (context_ != nullptr && fdi_destroy_ != nullptr) fdi_destroy_(context_);
  context_ = nullptr;
  // An instance that Initialize turned away must not clear the slot of the one that is active.
  if (registered_ && active_instance == this) active_instance = nullptr;
  registered_ = false;
  fdi_create_ = nullptr;
  fdi_copy_ = nullptr;
  fdi_is_cabinet_ = nullptr;
  fdi_destroy_ = nullptr;
  library_.reset();
}

// Splits the path after its last slash, which stays with the directory: "C:\pkg\A.CAB" becomes
// "C:\pkg\" and "A.CAB". A bare "A.CAB" gives an empty directory. The text is ANSI because FDI
// takes char names.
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
  if (!BeginRun(target, user_data)) return false;
  callback_error_ = nullptr;

  // The few cabinets of a set, in a list: a std::set would bring its own tree code.
  std::vector<std::string> visited;
  std::string name = first_name;
  bool ok = true;
  // Each pass handles the files that begin in one cabinet; OnCabinetInfo supplies the name for the
  // next pass. An empty name ends the set.
  while (!name.empty()) {
    std::string lowered = name;
    // Windows file names ignore case, so "B.CAB" and "b.cab" must count as the same cabinet.
    CharLowerBuffA(&lowered[0], static_cast<DWORD>(lowered.size()));
    if (std::find(visited.begin(), visited.end(), lowered) != visited.end()) {
      // A set whose headers name a cabinet twice would never end.
      SetError(kWrongCabinet);
      ok = false;
      break;
    }
    visited.push_back(lowered);
    // Reset for each pass; a name left from the previous cabinet would otherwise be taken as this
    // one's successor.
    next_cabinet_.clear();
    cabinet_info_seen_ = false;
    // FDICopy takes non-const char pointers, so it gets copies; an empty directory still yields a
    // valid empty C string.
    std::string cabinet = name;
    std::string path = directory;
    erf_ = ERF();
    if (!fdi_copy_(context_, &cabinet[0], &path[0], 0, &CExtract::Notify, nullptr, this)) {
      // A callback may already have recorded a more exact error, which is kept. A failure without
      // any FDI code is reported as an abort.
      if (last_error().code == kSuccess) SetError(erf_.erfOper != 0 ? erf_.erfOper : kUserAbort);
      ok = false;
      break;
    }
    // Checked even when FDICopy reported success, so that an exception ends the set in either
    // case.
    if (callback_error_) break;
    name = next_cabinet_;
  }
  // Comes before the rethrow, so that unfinished output files are already discarded when the
  // caller catches the exception.
  CloseAll();
  if (callback_error_) {
    std::exception_ptr error = callback_error_;
    // Notify and WriteThunk refuse to work while this is set, so it is cleared before the
    // exception leaves.
    callback_error_ = nullptr;
    std::rethrow_exception(error);
  }
  return ok;
}

// Each Stream is allocated on its own, so its address, which FDI holds as a handle, stays the same
// when the vector grows.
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
    // Still open at the end: the decompressor never finished it.
    if (stream->output) Discard(*stream->output);
  }
  streams_.clear();
}

// Compares addresses without dereferencing the handle, so a handle whose Stream is already gone
// gives null.
CExtract::Stream* CExtract::FindStream(INT_PTR handle) {
  for (const auto& stream : streams_) {
    if (reinterpret_cast<INT_PTR>(stream.get()) == handle) return stream.get();
  }
  return nullptr;
}

// The size is tested first: fewer than four bytes are never compared and count as kNotACabinet.
bool CExtract::CheckSignature(const BYTE* bytes, DWORD size) {
  if (size >= 4 && std::memcmp(bytes, "MSCF", 4) == 0) return true;
  SetError(size >= 4 && std::memcmp(bytes, "CRYP", 4) == 0 ? kEncrypted : kNotACabinet);
  return false;
}

CExtract::Stream* CExtract::Open(const std::string& name) {
  const std::wstring path = AnsiToWide(name);
  FileHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    SetError(kCabinetNotFound, GetLastError());
    return nullptr;
  }
  BYTE signature[4] = {};
  DWORD read = 0;
  // A failed read counts as zero bytes and so ends as kNotACabinet in CheckSignature.
  if (!ReadFile(file.get(), signature, sizeof(signature), &read, nullptr)) read = 0;
  if (!CheckSignature(signature, read)) return nullptr;
  // The signature check moved the file pointer, but FDI reads the header from the first byte.
  SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
  Stream* stream = AddStream();
  stream->file = std::move(file);
  return stream;
}

// A short count at the end of the file is a normal result; only a failing ReadFile gives FDI its
// error value of -1.
UINT CExtract::Read(Stream& stream, void* buffer, UINT count) {
  DWORD read = 0;
  if (!ReadFile(stream.file.get(), buffer, count, &read, nullptr)) return static_cast<UINT>(-1);
  return read;
}

UINT CExtract::Write(Stream& stream, const void* buffer, UINT count) {
  // Asked for every block, so a large file can be cancelled in the middle.
  if (IsAbortRequested()) return static_cast<UINT>(-1);
  if (stream.output) return WriteOutput(*stream.output, buffer, count) ? count : static_cast<UINT>(-1);
  DWORD written = 0;
  if (!WriteFile(stream.file.get(), buffer, count, &written, nullptr) || written != count) {
    SetError(kTargetFile, GetLastError());
    return static_cast<UINT>(-1);
  }
  return written;
}

int CExtract::Close(Stream& stream) {
  // An output file the decompressor closes itself never got its close notification
  // (which takes it off the list): it is not whole.
  if (stream.output) Discard(*stream.output);
  // Frees the Stream itself; the reference is dead from here on.
  RemoveStream(&stream);
  return 0;
}

long CExtract::Seek(Stream& stream, long offset, int origin) {
  // The running digest follows the bytes in the order written; once the decompressor moves
  // within an output file, only reading it back tells what it holds.
  if (stream.output) ForgetDigest(*stream.output);
  HANDLE file = stream.output ? stream.output->file.get() : stream.file.get();
  // Maps the C runtime's origins to those of Win32; any value other than SEEK_CUR and SEEK_END
  // counts from the start.
  const DWORD method = origin == SEEK_CUR ? FILE_CURRENT : origin == SEEK_END ? FILE_END : FILE_BEGIN;
  const DWORD position = SetFilePointer(file, offset, nullptr, method);
  return position == INVALID_SET_FILE_POINTER ? -1 : static_cast<long>(position);
}

void* DIAMONDAPI CExtract::Allocate(ULONG size) { return std::malloc(size); }

void DIAMONDAPI CExtract::Free(void* memory) { std::free(memory); }

// Hands out the Stream's address as the handle, or -1 on failure. Exceptions are caught here
// because they must not unwind through cabinet.dll's frames; ExtractSet throws them again.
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
  // Once an exception is waiting, no further notification is handled, so no new file is begun.
  if (self->callback_error_) return -1;
  try {
    switch (type) {
      case fdintCABINET_INFO:
        return self->OnCabinetInfo(notification);
      case fdintCOPY_FILE:
        return self->OnCopyFile(notification);
      case fdintCLOSE_FILE_INFO:
        return self->OnCloseFile(notification);
      case fdintNEXT_CABINET:
        // Called again after a failed open of the next cabinet: give up instead of looping.
        if (notification->fdie != FDIERROR_NONE) return -1;
        // Zero lets FDI go on with the cabinet name and path it proposed.
        return self->IsAbortRequested() ? -1 : 0;
      // Includes fdintPARTIAL_FILE, a file continued from an earlier cabinet; it is written in the
      // pass that began it.
      default:
        return 0;
    }
  } catch (...) {
    self->callback_error_ = std::current_exception();
    // The close notification fails with FALSE; the others with -1.
    return type == fdintCLOSE_FILE_INFO ? FALSE : -1;
  }
}

// FDI reports each cabinet it opens, also one it enters in the middle of a file. In a set A, B, C,
// the pass on A may open B, whose header names C. Taking that name would skip the pass on B and
// lose the files that begin there.
INT_PTR CExtract::OnCabinetInfo(PFDINOTIFICATION notification) {
  // Only the cabinet this run was started on names the next one to run on.
  if (!cabinet_info_seen_) {
    cabinet_info_seen_ = true;
    next_cabinet_ = notification->psz1 != nullptr ? notification->psz1 : "";
  }
  return IsAbortRequested() ? -1 : 0;
}

// The result steers FDI: a handle receives the file's bytes, 0 skips the file and -1 stops the
// extraction.
INT_PTR CExtract::OnCopyFile(PFDINOTIFICATION notification) {
  if (IsAbortRequested()) {
    SetError(kUserAbort);
    return -1;
  }
  FileInfo info;
  const char* name = notification->psz1 != nullptr ? notification->psz1 : "";
  // The attribute bit tells for each name whether it is UTF-8 or in the ANSI code page.
  info.cabinet_path = (notification->attribs & _A_NAME_IS_UTF) != 0 ? Utf8ToWide(name) : AnsiToWide(name);
  info.size = static_cast<uint32_t>(notification->cb);
  info.attributes = notification->attribs;
  info.date = notification->date;
  info.time = notification->time;
  bool skipped = false;
  std::unique_ptr<Output> output = BeginFile(std::move(info), skipped);
  if (!output) return skipped ? 0 : -1;
  Stream* stream = AddStream();
  stream->output = std::move(output);
  return reinterpret_cast<INT_PTR>(stream);
}

INT_PTR CExtract::OnCloseFile(PFDINOTIFICATION notification) {
  Stream* stream = FindStream(notification->hf);
  if (stream == nullptr || !stream->output) return FALSE;
  // The output is taken out before its Stream is removed, so neither Close nor CloseAll can
  // discard a file that is being finished.
  std::unique_ptr<Output> output = std::move(stream->output);
  RemoveStream(stream);
  FILETIME stored = {};
  FILETIME utc = {};
  // A stored date that is not valid, such as month 0, does not fail the file; FinishFile then gets
  // a null date.
  const bool dated = DosDateTimeToFileTime(notification->date, notification->time, &stored) != FALSE;
  if (dated) {
    if ((notification->attribs & 0x100) != 0) {
      utc = stored;
    } else {
      LocalFileTimeToFileTime(&stored, &utc);
    }
  }
  return FinishFile(std::move(output), dated ? &utc : nullptr) ? TRUE : FALSE;
}

CExtract::Stream* CExtractMemory::Open(const std::string& name) {
  // Without the terminator the prefix has 9 characters. The length test comes first because the
  // comparison reads that many from the name.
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
  // The Stream only borrows the block, which has to stay valid until Close.
  stream->data = data;
  stream->size = size;
  return stream;
}

// A set data pointer marks a memory block; files and outputs leave it null and go to the base
// class.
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

// Clamps to what is left: with size 100 and position 90, a request for 32 bytes copies 10, and the
// next returns 0, the end of the data.
UINT CExtractMemory::ReadMemoryBlock(Stream& stream, void* buffer, UINT count) {
  const DWORD available = stream.position < stream.size ? stream.size - stream.position : 0;
  const DWORD length = count < available ? count : available;
  std::memcpy(buffer, stream.data + stream.position, length);
  stream.position += length;
  return length;
}

// Calculated in 64 bits, so the sum cannot wrap before the range check. With size 100, SEEK_END
// and -4 give 96. Position 100 is allowed; 101 or -1 fails and leaves the position as it was.
long CExtractMemory::SeekMemoryBlock(Stream& stream, long offset, int origin) {
  long long base = origin == SEEK_CUR ? stream.position : origin == SEEK_END ? stream.size : 0;
  const long long position = base + offset;
  if (position < 0 || position > static_cast<long long>(stream.size)) return -1;
  stream.position = static_cast<DWORD>(position);
  return static_cast<long>(position);
}

// Frees nothing, since the block is only borrowed; an override can release a block that it owns.
void CExtractMemory::CloseMemoryBlock(Stream& stream) {
  stream.data = nullptr;
  stream.size = 0;
}

// Keeps module, name and type in members because OpenMemoryBlock is called from within FDI with
// nothing but a cabinet name. Initialize must have succeeded before.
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
  if (!FindResourceBlock(module_, AnsiToWide(resource), type_, data, size)) {
    SetError(kResourceNotFound);
    return false;
  }
  return true;
}

}  // namespace Cabinet
