#include "pack/cabinet_builder.h"

#include <windows.h>

#include <fcntl.h>
#include <fci.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/dll_function.h"
#include "platform/error.h"
#include "platform/text.h"

namespace pack {
namespace {

// Sources are handed to FCI as "<marker><index>", so that no path has to pass through
// FCI's narrow strings; temporary files get "<marker>tmp<n>".
const char kMarker = '\x01';

using Storage = std::shared_ptr<ByteBuffer>;

struct OpenFile {
  Storage data;
  size_t position = 0;
};

// The state every FCI callback reaches through its context pointer.
struct Context {
  const std::vector<CabinetInput>* inputs = nullptr;
  const std::function<std::wstring(unsigned)>* name_of = nullptr;
  std::map<std::string, Storage> files;  // temporary files and cabinets, by FCI's name
  std::map<INT_PTR, OpenFile> open;
  INT_PTR next_handle = 1;
  unsigned next_temp = 0;
  std::wstring failure;  // the first failure of a callback, worded for the user
};

Context& Of(void* pv) { return *static_cast<Context*>(pv); }

const CabinetInput* InputOf(Context& context, const char* name) {
  if (name == nullptr || name[0] != kMarker || name[1] == 't') return nullptr;
  const size_t index = std::strtoul(name + 1, nullptr, 10);
  return index < context.inputs->size() ? &(*context.inputs)[index] : nullptr;
}

INT_PTR AddOpen(Context& context, Storage data) {
  const INT_PTR handle = context.next_handle++;
  context.open[handle] = OpenFile{std::move(data), 0};
  return handle;
}

// Loads a source into memory; a failure is kept for the message and reported as -1.
INT_PTR OpenSource(Context& context, const CabinetInput& input, int* err) {
  try {
    return AddOpen(context, std::make_shared<ByteBuffer>(ReadWholeFileShared(input.source)));
  } catch (const std::exception& error) {
    if (context.failure.empty()) context.failure = ErrorText(error);
    *err = ERROR_READ_FAULT;
    return -1;
  }
}

FNFCIALLOC(Alloc) { return std::malloc(cb); }
FNFCIFREE(Free) { std::free(memory); }

FNFCIOPEN(Open) {
  (void)pmode;
  Context& context = Of(pv);
  if (const CabinetInput* input = InputOf(context, pszFile)) return OpenSource(context, *input, err);
  auto found = context.files.find(pszFile);
  if (found == context.files.end()) {
    if ((oflag & _O_CREAT) == 0) {
      *err = ERROR_FILE_NOT_FOUND;
      return -1;
    }
    found = context.files.emplace(pszFile, std::make_shared<ByteBuffer>()).first;
  } else if ((oflag & _O_CREAT) != 0 && (oflag & _O_EXCL) != 0) {
    *err = ERROR_FILE_EXISTS;
    return -1;
  } else if ((oflag & _O_TRUNC) != 0) {
    found->second->clear();
  }
  return AddOpen(context, found->second);
}

FNFCIREAD(Read) {
  Context& context = Of(pv);
  auto found = context.open.find(hf);
  if (found == context.open.end()) {
    *err = ERROR_INVALID_HANDLE;
    return static_cast<UINT>(-1);
  }
  OpenFile& file = found->second;
  const size_t available = file.position < file.data->size() ? file.data->size() - file.position : 0;
  const size_t count = cb < available ? cb : available;
  if (count > 0) std::memcpy(memory, file.data->data() + file.position, count);
  file.position += count;
  return static_cast<UINT>(count);
}

FNFCIWRITE(Write) {
  Context& context = Of(pv);
  auto found = context.open.find(hf);
  if (found == context.open.end()) {
    *err = ERROR_INVALID_HANDLE;
    return static_cast<UINT>(-1);
  }
  OpenFile& file = found->second;
  if (file.data->size() < file.position + cb) file.data->resize(file.position + cb);
  if (cb > 0) std::memcpy(file.data->data() + file.position, memory, cb);
  file.position += cb;
  return cb;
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
  auto found = context.open.find(hf);
  if (found == context.open.end()) {
    *err = ERROR_INVALID_HANDLE;
    return -1;
  }
  OpenFile& file = found->second;
  long long base = 0;
  if (seektype == SEEK_CUR) base = static_cast<long long>(file.position);
  if (seektype == SEEK_END) base = static_cast<long long>(file.data->size());
  const long long position = base + dist;
  if (position < 0) {
    *err = ERROR_NEGATIVE_SEEK;
    return -1;
  }
  file.position = static_cast<size_t>(position);
  return static_cast<__LONG32>(position);
}

FNFCIDELETE(Delete) {
  (void)err;
  Of(pv).files.erase(pszFile);
  return 0;
}

FNFCIGETTEMPFILE(GetTempName) {
  Context& context = Of(pv);
  const std::string name = std::string(1, kMarker) + "tmp" + std::to_string(++context.next_temp);
  if (static_cast<int>(name.size()) >= cbTempName) return FALSE;
  std::memcpy(pszTempName, name.c_str(), name.size() + 1);
  return TRUE;
}

FNFCIFILEPLACED(FilePlaced) {
  (void)pccab, (void)pszFile, (void)cbFile, (void)fContinuation, (void)pv;
  return 0;
}

bool IsAscii(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The platform's text helpers have no way to UTF-8: only names inside cabinets need it.
std::string ToUtf8(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &utf8[0], size, nullptr, nullptr);
  }
  return utf8;
}

FNFCIGETOPENINFO(GetOpenInfo) {
  Context& context = Of(pv);
  const CabinetInput* input = InputOf(context, pszName);
  if (input == nullptr) {
    *err = ERROR_FILE_NOT_FOUND;
    return -1;
  }
  *pdate = 0;
  *ptime = 0;
  *pattribs = FILE_ATTRIBUTE_ARCHIVE;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(input->source.c_str(), GetFileExInfoStandard, &data)) {
    FILETIME local;
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToDosDateTime(&local, pdate, ptime);
    *pattribs = static_cast<USHORT>(data.dwFileAttributes & 0x27);
  }
  if (!IsAscii(input->target)) *pattribs |= _A_NAME_IS_UTF;
  return OpenSource(context, *input, err);
}

FNFCISTATUS(Status) {
  (void)cb1, (void)pv;
  // For a finished cabinet FCI asks which size to record: the size it has.
  return typeStatus == statusCabinet ? static_cast<__LONG32>(cb2) : 0;
}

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
    case FCIERR_OPEN_SRC: return L"cannot open a source file";
    case FCIERR_READ_SRC: return L"cannot read a source file";
    case FCIERR_ALLOC_FAIL: return L"out of memory";
    case FCIERR_TEMP_FILE: return L"cannot write a temporary file";
    case FCIERR_BAD_COMPR_TYPE: return L"unknown compression type";
    case FCIERR_CAB_FILE: return L"cannot write the cabinet";
    case FCIERR_USER_ABORT: return L"aborted";
    case FCIERR_MCI_FAIL: return L"compression failed";
    default: return L"error " + NumberText(erf.erfOper);
  }
}

// Owner of the FCI context.
class FciContext {
 public:
  using DestroyFunction = decltype(FCIDestroy);
  FciContext(HFCI handle, DestroyFunction* destroy) : handle_(handle), destroy_(destroy) {}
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

std::vector<BuiltCabinet> BuildCabinetSet(const std::vector<CabinetInput>& files,
                                          const std::function<std::wstring(unsigned)>& name_of,
                                          uint32_t cabinet_limit) {
  std::vector<BuiltCabinet> result;
  if (files.empty()) return result;
  const std::wstring first_name = name_of(1);
  // Cabinet headers name their continuation in the ANSI code page, and extraction finds
  // the resource through that name: it has to survive the round trip.
  if (AnsiToWide(WideToAnsi(first_name)) != first_name) {
    ThrowError(L"Cabinet name " + first_name + L" cannot be written in the ANSI code page: choose an id of other characters");
  }

  DllFunction<decltype(FCICreate)> create(L"cabinet.dll", "FCICreate");
  DllFunction<decltype(FCIAddFile)> add_file(L"cabinet.dll", "FCIAddFile");
  DllFunction<decltype(FCIFlushCabinet)> flush(L"cabinet.dll", "FCIFlushCabinet");
  DllFunction<decltype(FCIDestroy)> destroy(L"cabinet.dll", "FCIDestroy");
  if (!create.GetAddress() || !add_file.GetAddress() || !flush.GetAddress() || !destroy.GetAddress()) {
    ThrowError(L"Could not load the cabinet writer (FCI) of cabinet.dll");
  }

  Context context;
  context.inputs = &files;
  context.name_of = &name_of;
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
  FciContext fci(create.GetAddress()(&erf, FilePlaced, Alloc, Free, Open, Read, Write, Close, Seek, Delete,
                                     GetTempName, &cab, &context),
                 destroy.GetAddress());
  if (fci.get() == nullptr) fail(std::wstring());

  for (size_t i = 0; i < files.size(); ++i) {
    std::string source = std::string(1, kMarker) + std::to_string(i);
    std::string target = IsAscii(files[i].target) ? WideToAnsi(files[i].target) : ToUtf8(files[i].target);
    if (target.size() >= CB_MAX_FILENAME) ThrowError(L"Target path too long: " + files[i].target);
    if (!add_file.GetAddress()(fci.get(), &source[0], &target[0], FALSE, GetNextCabinet, Status, GetOpenInfo,
                               tcompTYPE_MSZIP)) {
      fail(L" at " + files[i].source);
    }
  }
  if (!flush.GetAddress()(fci.get(), FALSE, GetNextCabinet, Status)) fail(std::wstring());

  for (unsigned n = 1;; ++n) {
    const std::wstring name = name_of(n);
    auto found = context.files.find(WideToAnsi(name));
    if (found == context.files.end()) break;
    result.push_back(BuiltCabinet{name, *found->second});
  }
  if (result.empty()) ThrowError(L"Error building cabinet '" + first_name + L"': no cabinet was written");
  return result;
}

}  // namespace pack
