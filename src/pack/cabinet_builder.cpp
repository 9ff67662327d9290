#include "pack/cabinet_builder.h"

#include <windows.h>

#include <fci.h>
#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/dll_function.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/hash.h"
#include "platform/text.h"

namespace pack {
namespace {

// Sources are handed to FCI as "<marker><index>", so that no path has to pass through
// FCI's narrow strings; temporary files get "<marker>tmp<n>". Both, and the cabinets,
// are files of the work folder.
const char kMarker = '\x01';
// The attribute bit by which the bootstrapper's extraction reads a file date as UTC.
const USHORT kDateIsUtc = 0x100;

// One open file. A source also feeds its digest while FCI reads it front to back.
struct OpenFile {
  FileHandle file;
  std::wstring path;
  int source = -1;  // index of the input, or -1
};

// What FCI learnt of each source: its digest as read, and whether the reads ran front to
// back over the whole file.
struct SourceState {
  std::unique_ptr<Sha256> hash;
  uint64_t size = 0;  // when opened
  // Total of the bytes given to FCI since the source was last opened; compared with size at the
  // end.
  uint64_t read = 0;
  // Once false it stays so until the source is opened again, and the running digest is no longer
  // used.
  bool in_order = true;
};

// The state every FCI callback reaches through its context pointer.
struct Context {
  const std::vector<CabinetInput>* inputs = nullptr;
  const std::function<std::wstring(unsigned)>* name_of = nullptr;
  std::wstring work_folder;
  std::map<INT_PTR, std::unique_ptr<OpenFile>> open;
  std::vector<SourceState> sources;
  std::map<std::string, std::wstring> cabinets;  // FCI's name -> file
  INT_PTR next_handle = 1;
  unsigned next_temp = 0;
  std::wstring failure;      // the first failure of a callback, worded for the user
  uint64_t latest_time = 0;  // FILETIME units; 0: file dates as they are
};

Context& Of(void* pv) { return *static_cast<Context*>(pv); }

void Fail(Context& context, const std::wstring& text, int* err, int code) {
  // Later failures may merely follow from the first, so they change only the error code, not the
  // text.
  if (context.failure.empty()) context.failure = text;
  *err = code;
}

// Tells sources from the other files: "\x01" followed by "12" gives 12, "\x01tmp3" gives -1
// because of its "t", and a cabinet name gives -1 because it lacks the marker. An index beyond the
// inputs gives -1 as well.
int SourceIndex(Context& context, const char* name) {
  if (name == nullptr || name[0] != kMarker || name[1] == 't') return -1;
  const size_t index = std::strtoul(name + 1, nullptr, 10);
  return index < context.inputs->size() ? static_cast<int>(index) : -1;
}

std::wstring WorkPath(Context& context, const char* name) {
  // The marker is dropped, so "\x01tmp3" becomes the file tmp3 in the work folder.
  return context.work_folder + L"\\" + AnsiToWide(name[0] == kMarker ? name + 1 : name);
}

OpenFile* Find(Context& context, INT_PTR handle, int* err) {
  auto found = context.open.find(handle);
  if (found != context.open.end()) return found->second.get();
  *err = ERROR_INVALID_HANDLE;
  return nullptr;
}

INT_PTR AddOpen(Context& context, std::unique_ptr<OpenFile> file) {
  const INT_PTR handle = context.next_handle++;
  context.open[handle] = std::move(file);
  return handle;
}

// Opens an input and starts its SourceState afresh, so a second opening does not add to an earlier
// digest or count. Gives the new handle, or -1 with the failure noted.
INT_PTR OpenSource(Context& context, int index, int* err) {
  auto file = std::unique_ptr<OpenFile>(new OpenFile());
  file->path = (*context.inputs)[index].source;
  file->source = index;
  // Others may read or delete the file while it is open, but a request to write to it is refused.
  file->file.reset(CreateFileW(file->path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file->file) {
    Fail(context, LastErrorText(L"Error opening \"" + file->path + L"\""), err, static_cast<int>(GetLastError()));
    return -1;
  }
  SourceState& state = context.sources[index];
  LARGE_INTEGER size = {};
  GetFileSizeEx(file->file.get(), &size);
  // An exception must not travel through FCI's own frames, so it is turned into an error code and
  // a stored text here.
  try {
    state.hash.reset(new Sha256());
  } catch (const std::exception& error) {
    Fail(context, ErrorText(error), err, ERROR_READ_FAULT);
    return -1;
  }
  state.size = static_cast<uint64_t>(size.QuadPart);
  state.read = 0;
  state.in_order = true;
  return AddOpen(context, std::move(file));
}

// The FNFCI macros of fci.h supply the signatures of the callbacks; names such as cb, memory, hf,
// err and pv come from there.
FNFCIALLOC(Alloc) { return std::malloc(cb); }
FNFCIFREE(Free) { std::free(memory); }

FNFCIOPEN(Open) {
  (void)pmode;
  Context& context = Of(pv);
  // Sources are sorted out first because they lie at their own paths; any other name is resolved
  // in the work folder.
  const int source = SourceIndex(context, pszFile);
  if (source >= 0) return OpenSource(context, source, err);
  auto file = std::unique_ptr<OpenFile>(new OpenFile());
  file->path = WorkPath(context, pszFile);
  DWORD access = GENERIC_READ;
  if ((oflag & (_O_WRONLY | _O_RDWR)) != 0) access |= GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if ((oflag & _O_CREAT) != 0) {
    // Maps the C runtime flags to a Windows disposition. With _O_CREAT, _O_EXCL takes precedence
    // over _O_TRUNC; with neither, an existing file is opened as it is.
    disposition = (oflag & _O_EXCL) != 0 ? CREATE_NEW : (oflag & _O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
  } else if ((oflag & _O_TRUNC) != 0) {
    disposition = TRUNCATE_EXISTING;
  }
  // Share mode 0 keeps the file exclusive until Close, so FCI must close a work file before it can
  // be opened again.
  file->file.reset(CreateFileW(file->path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file->file) {
    Fail(context, LastErrorText(L"Error opening \"" + file->path + L"\""), err, static_cast<int>(GetLastError()));
    return -1;
  }
  // A name without the marker belongs to a cabinet. The entry is what later links name_of(n) to a
  // file; opening the same cabinet again stores the same path.
  if (pszFile[0] != kMarker) context.cabinets[pszFile] = file->path;
  return AddOpen(context, std::move(file));
}

FNFCIREAD(Read) {
  Context& context = Of(pv);
  OpenFile* file = Find(context, hf, err);
  if (file == nullptr) return static_cast<UINT>(-1);
  DWORD read = 0;
  if (!ReadFile(file->file.get(), memory, cb, &read, nullptr)) {
    Fail(context, LastErrorText(L"Error reading \"" + file->path + L"\""), err, static_cast<int>(GetLastError()));
    return static_cast<UINT>(-1);
  }
  if (file->source >= 0) {
    SourceState& state = context.sources[file->source];
    if (state.in_order) {
      try {
        // Hashes the buffer FCI is about to pack, so the digest needs no second reading of the
        // file. At the end of the file read is 0 and nothing is added.
        state.hash->Update(memory, read);
      } catch (const std::exception& error) {
        Fail(context, ErrorText(error), err, ERROR_READ_FAULT);
        return static_cast<UINT>(-1);
      }
    }
    state.read += read;
  }
  return read;
}

FNFCIWRITE(Write) {
  Context& context = Of(pv);
  OpenFile* file = Find(context, hf, err);
  if (file == nullptr) return static_cast<UINT>(-1);
  DWORD written = 0;
  if (!WriteFile(file->file.get(), memory, cb, &written, nullptr) || written != cb) {
    Fail(context, LastErrorText(L"Error writing " + NumberText(cb) + L" byte(s) to \"" + file->path + L"\""), err,
         static_cast<int>(GetLastError()));
    return static_cast<UINT>(-1);
  }
  return written;
}

FNFCICLOSE(Close) {
  if (Of(pv).open.erase(hf) == 0) {
    *err = ERROR_INVALID_HANDLE;
    return -1;
  }
  return 0;
}

FNFCISEEK(Seek) {
  Context& context = Of(pv);
  OpenFile* file = Find(context, hf, err);
  if (file == nullptr) return -1;
  LARGE_INTEGER distance, position;
  distance.QuadPart = dist;
  const DWORD method = seektype == SEEK_CUR ? FILE_CURRENT : seektype == SEEK_END ? FILE_END : FILE_BEGIN;
  // The callback returns a signed 32-bit position, so one above 0x7FFFFFFF cannot be reported and
  // is treated as a failure.
  if (!SetFilePointerEx(file->file.get(), distance, &position, method) || position.QuadPart > 0x7FFFFFFF) {
    Fail(context, LastErrorText(L"Error seeking in \"" + file->path + L"\""), err, static_cast<int>(GetLastError()));
    return -1;
  }
  if (file->source >= 0) {
    // A source read out of order gets its digest from a reading of its own.
    SourceState& state = context.sources[file->source];
    // A seek to where reading stopped keeps the order: after 32768 bytes, position 32768 changes
    // nothing, while position 0 ends the running digest.
    if (static_cast<uint64_t>(position.QuadPart) != state.read) state.in_order = false;
  }
  return static_cast<__LONG32>(position.QuadPart);
}

FNFCIDELETE(Delete) {
  Context& context = Of(pv);
  const std::wstring path = WorkPath(context, pszFile);
  if (!DeleteFileW(path.c_str())) {
    Fail(context, LastErrorText(L"Error deleting \"" + path + L"\""), err, static_cast<int>(GetLastError()));
    return -1;
  }
  return 0;
}

// Only proposes a name; FCI creates the file later through Open. The counter keeps names within
// one set distinct.
FNFCIGETTEMPFILE(GetTempName) {
  Context& context = Of(pv);
  const std::string name = std::string(1, kMarker) + "tmp" + std::to_string(++context.next_temp);
  // The terminating zero needs room as well: the 5 characters of "\x01tmp1" require a buffer of at
  // least 6.
  if (static_cast<int>(name.size()) >= cbTempName) return FALSE;
  std::memcpy(pszTempName, name.c_str(), name.size() + 1);
  return TRUE;
}

FNFCIFILEPLACED(FilePlaced) {
  (void)pccab, (void)pszFile, (void)cbFile, (void)fContinuation, (void)pv;
  // Zero lets FCI carry on; -1 would abort the set.
  return 0;
}

// Decides both how a target name is encoded in BuildCabinetSet and whether GetOpenInfo sets the
// UTF-8 attribute. Both must use the same test, or a reader would decode the name wrongly.
bool IsAscii(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

FNFCIGETOPENINFO(GetOpenInfo) {
  Context& context = Of(pv);
  const int source = SourceIndex(context, pszName);
  if (source < 0) {
    *err = ERROR_FILE_NOT_FOUND;
    return -1;
  }
  const CabinetInput& input = (*context.inputs)[source];
  *pdate = 0;
  *ptime = 0;
  *pattribs = FILE_ATTRIBUTE_ARCHIVE;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(input.source.c_str(), GetFileExInfoStandard, &data)) {
    *pattribs = static_cast<USHORT>(data.dwFileAttributes & 0x27);
    FILETIME local;
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    if (context.latest_time != 0) {
      // A reproducible date: clamped, and in UTC (marked so) to be the same in every time zone.
      const uint64_t date = PackedWriteTime(data.ftLastWriteTime, context.latest_time);
      local.dwLowDateTime = static_cast<DWORD>(date);
      local.dwHighDateTime = static_cast<DWORD>(date >> 32);
      *pattribs |= kDateIsUtc;
    }
    FileTimeToDosDateTime(&local, pdate, ptime);
  }
  if (!IsAscii(input.target)) *pattribs |= _A_NAME_IS_UTF;
  return OpenSource(context, source, err);
}

FNFCISTATUS(Status) {
  (void)cb1, (void)pv;
  // For a finished cabinet FCI asks which size to record: the size it has.
  return typeStatus == statusCabinet ? static_cast<__LONG32>(cb2) : 0;
}

// Writes the name for cabinet number iCab, which FCI has already raised when it asks for the next
// one. False means that the name and its terminating zero do not fit; the field is then left as it
// was.
bool SetCabinetName(Context& context, CCAB& cab) {
  const std::string name = WideToAnsi((*context.name_of)(static_cast<unsigned>(cab.iCab)));
  if (name.size() >= sizeof(cab.szCab)) return false;
  std::memcpy(cab.szCab, name.c_str(), name.size() + 1);
  return true;
}

FNFCIGETNEXTCABINET(GetNextCabinet) {
  (void)cbPrevCab;
  return SetCabinetName(Of(pv), *pccab) ? TRUE : FALSE;
}

std::wstring FciErrorText(const ERF& erf) {
  switch (erf.erfOper) {
    case FCIERR_OPEN_SRC:
      return L"cannot open a source file";
    case FCIERR_READ_SRC:
      return L"cannot read a source file";
    case FCIERR_ALLOC_FAIL:
      return L"out of memory";
    case FCIERR_TEMP_FILE:
      return L"cannot write a temporary file";
    case FCIERR_BAD_COMPR_TYPE:
      return L"unknown compression type";
    case FCIERR_CAB_FILE:
      return L"cannot write the cabinet";
    case FCIERR_USER_ABORT:
      return L"aborted";
    case FCIERR_MCI_FAIL:
      return L"compression failed";
    case FCIERR_MCI_FAIL + 1:  // FCIERR_CAB_FORMAT_LIMIT, which MinGW's header lacks
      return L"the content exceeds what the cabinet format can hold";
    default:
      return L"error " + NumberText(erf.erfOper);
  }
}

// Owner of the FCI context.
class FciContext {
 public:
  using DestroyFunction = decltype(FCIDestroy);
  FciContext(HFCI handle, DestroyFunction* destroy) : handle_(handle), destroy_(destroy) {}
  // FCIDestroy frees memory and cleans up temporary files through the callbacks, so the Context
  // and the loaded functions must still exist at this point.
  ~FciContext() {
    if (handle_ != nullptr) destroy_(handle_);
  }
  FciContext(const FciContext&) = delete;
  FciContext& operator=(const FciContext&) = delete;
  HFCI get() const { return handle_; }

 private:
  HFCI handle_;
  DestroyFunction* destroy_;
};

}  // namespace

uint64_t PackedWriteTime(const FILETIME& written, uint64_t latest_time) {
  const uint64_t time = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  return latest_time != 0 && time > latest_time ? latest_time : time;
}

BuiltSet BuildCabinetSet(const std::vector<CabinetInput>& files, const std::function<std::wstring(unsigned)>& name_of,
                         uint32_t cabinet_limit, const std::wstring& work_folder, uint64_t latest_time) {
  BuiltSet result;
  const std::wstring first_name = name_of(1);
  // Cabinet headers name their continuation in the ANSI code page, and extraction finds
  // the resource through that name: it has to survive the round trip.
  if (AnsiToWide(WideToAnsi(first_name)) != first_name) {
    ThrowError(L"Cabinet name " + first_name +
               L" cannot be written in the ANSI code page: choose an id of other characters");
  }

  DllFunction<decltype(FCICreate)> create(L"cabinet.dll", "FCICreate");
  DllFunction<decltype(FCIAddFile)> add_file(L"cabinet.dll", "FCIAddFile");
  DllFunction<decltype(FCIFlushCabinet)> flush(L"cabinet.dll", "FCIFlushCabinet");
  DllFunction<decltype(FCIDestroy)> destroy(L"cabinet.dll", "FCIDestroy");
  if (!create.GetAddress() || !add_file.GetAddress() || !flush.GetAddress() || !destroy.GetAddress()) {
    ThrowError("Could not load the cabinet writer (FCI) of cabinet.dll");
  }

  Context context;
  context.inputs = &files;
  context.name_of = &name_of;
  context.work_folder = work_folder;
  context.sources.resize(files.size());
  context.latest_time = latest_time;
  CCAB cab;
  std::memset(&cab, 0, sizeof(cab));
  cab.cb = cabinet_limit;
  cab.cbFolderThresh = cabinet_limit;
  cab.iCab = 1;
  cab.setID = 0x4356;  // any number common to the set
  if (!SetCabinetName(context, cab)) ThrowError(L"Cabinet name too long: " + first_name);

  ERF erf;
  std::memset(&erf, 0, sizeof(erf));
  auto fail = [&](const std::wstring& where) {
    ThrowError(L"Error building cabinet '" + first_name + L"'" + where + L": " +
               (context.failure.empty() ? FciErrorText(erf) : context.failure));
  };
  {
    FciContext fci(create.GetAddress()(&erf, FilePlaced, Alloc, Free, Open, Read, Write, Close, Seek, Delete,
                                       GetTempName, &cab, &context),
                   destroy.GetAddress());
    if (fci.get() == nullptr) fail(std::wstring());

    for (size_t i = 0; i < files.size(); ++i) {
      std::string source = std::string(1, kMarker) + std::to_string(i);
      std::string target = IsAscii(files[i].target) ? WideToAnsi(files[i].target) : WideToUtf8(files[i].target);
      if (target.size() >= CB_MAX_FILENAME) ThrowError(L"Target path too long: " + files[i].target);
      if (!add_file.GetAddress()(fci.get(), &source[0], &target[0], FALSE, GetNextCabinet, Status, GetOpenInfo,
                                 tcompTYPE_MSZIP)) {
        fail(L" at " + files[i].source);
      }
    }
    if (!flush.GetAddress()(fci.get(), FALSE, GetNextCabinet, Status)) fail(std::wstring());
  }
  context.open.clear();

  for (size_t i = 0; i < files.size(); ++i) {
    SourceState& state = context.sources[i];
    if (state.read != state.size || FileSize(files[i].source) != state.size) {
      ThrowError(L"Error building cabinet '" + first_name + L"': " + files[i].source + L" changed while it was packed");
    }
    result.sha256.push_back(state.in_order ? state.hash->HexDigest() : FileSha256(files[i].source));
  }
  for (unsigned n = 1;; ++n) {
    const std::wstring name = name_of(n);
    auto found = context.cabinets.find(WideToAnsi(name));
    if (found == context.cabinets.end()) break;
    result.cabinets.push_back(BuiltCabinet{name, found->second, FileSize(found->second)});
  }
  if (result.cabinets.empty()) ThrowError(L"Error building cabinet '" + first_name + L"': no cabinet was written");
  return result;
}

}  // namespace pack
