#include "pack/resource_writer.h"

#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/handles.h"
#include "platform/text.h"

namespace pack {
namespace {

const WORD kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
const wchar_t* const kCustomNames[] = {L"RES_CONFIGURATION", L"RES_CAB_LIST", L"RES_BANNER", L"RES_SPLASH"};

struct Kept {
  std::wstring type;
  std::wstring name;
  WORD language;
  ByteBuffer data;
};

// A name or type is either a number or text; both are kept as the text UpdateResource takes.
std::wstring NameText(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return L"#" + NumberText(reinterpret_cast<ULONG_PTR>(name));
  return name;
}
LPCWSTR NameArgument(const std::wstring& text) {
  if (!text.empty() && text[0] == L'#') {
    return MAKEINTRESOURCEW(static_cast<WORD>(std::wcstoul(text.c_str() + 1, nullptr, 10)));
  }
  return text.c_str();
}

// Content of an earlier pack, which the new one replaces as a whole.
bool IsPackedContent(const std::wstring& type, const std::wstring& name) {
  if (type == L"RES_CAB") return true;
  if (type != L"CUSTOM") return false;
  for (const wchar_t* custom : kCustomNames) {
    if (name == custom) return true;
  }
  return false;
}

struct Enumeration {
  HMODULE module;
  std::vector<Kept>* kept;
  bool failed;
};

BOOL CALLBACK OnLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  auto& state = *reinterpret_cast<Enumeration*>(param);
  const std::wstring type_text = NameText(type), name_text = NameText(name);
  if (IsPackedContent(type_text, name_text)) return TRUE;
  HRSRC found = FindResourceExW(module, type, name, language);
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    state.failed = true;
    return FALSE;
  }
  const auto* first = static_cast<const unsigned char*>(bytes);
  state.kept->push_back(Kept{type_text, name_text, language, ByteBuffer(first, first + SizeofResource(module, found))});
  return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  EnumResourceLanguagesW(module, type, name, OnLanguage, param);
  return !reinterpret_cast<Enumeration*>(param)->failed;
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR param) {
  EnumResourceNamesW(module, type, OnName, param);
  return !reinterpret_cast<Enumeration*>(param)->failed;
}

// Every resource of the template but an earlier pack's content. The table is rewritten
// from these because deleting single entries cannot be relied upon: Wine's
// UpdateResource reports success for such a request and keeps the resource.
std::vector<Kept> TemplateResources(const std::wstring& path) {
  std::vector<Kept> kept;
  ModuleHandle module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) ThrowLastError(L"Error reading the resources of " + path);
  Enumeration state{module.get(), &kept, false};
  EnumResourceTypesW(module.get(), OnType, reinterpret_cast<LONG_PTR>(&state));
  if (state.failed) ThrowLastError(L"Error reading the resources of " + path);
  return kept;
}

}  // namespace

void CheckPortableExecutable(const ByteBuffer& data, const std::wstring& path) {
  bool valid = data.size() >= 0x40 && data[0] == 'M' && data[1] == 'Z';
  if (valid) {
    uint32_t offset = 0;
    std::memcpy(&offset, &data[0x3C], sizeof(offset));
    valid = offset <= data.size() - 4 && std::memcmp(&data[offset], "PE\0\0", 4) == 0;
  }
  if (!valid) ThrowError(L"Invalid template '" + path + L"': not a PE executable");
}

ResourceWriter::ResourceWriter(const std::wstring& template_path, const std::wstring& output_path)
    : output_path_(output_path) {
  const ByteBuffer image = ReadWholeFileShared(template_path);
  CheckPortableExecutable(image, template_path);
  wchar_t temporary[MAX_PATH];
  std::wstring folder = GetDirectoryPart(output_path);
  if (!GetTempFileNameW(folder.c_str(), L"cvp", 0, temporary)) {
    ThrowLastError(L"Error creating a temporary file in " + folder);
  }
  temporary_path_ = temporary;
  try {
    WriteWholeFile(temporary_path_, image);
    const std::vector<Kept> kept = TemplateResources(temporary_path_);
    update_ = BeginUpdateResourceW(temporary_path_.c_str(), TRUE);
    if (update_ == nullptr) ThrowLastError(L"Error opening the resources of " + temporary_path_);
    for (const Kept& entry : kept) {
      if (!UpdateResourceW(update_, NameArgument(entry.type), NameArgument(entry.name), entry.language,
                           const_cast<unsigned char*>(entry.data.data()), static_cast<DWORD>(entry.data.size()))) {
        ThrowLastError(L"Error keeping the resource " + entry.type + L" " + entry.name + L" of the template");
      }
    }
  } catch (...) {
    if (update_ != nullptr) EndUpdateResourceW(update_, TRUE);
    update_ = nullptr;
    DeleteFileW(temporary_path_.c_str());
    throw;
  }
}

ResourceWriter::~ResourceWriter() {
  if (committed_) return;
  if (update_ != nullptr) EndUpdateResourceW(update_, TRUE);
  DeleteFileW(temporary_path_.c_str());
}

void ResourceWriter::Add(const std::wstring& type, const std::wstring& name, const ByteBuffer& data) {
  if (!UpdateResourceW(update_, type.c_str(), name.c_str(), kNeutral,
                       const_cast<unsigned char*>(data.data()), static_cast<DWORD>(data.size()))) {
    ThrowLastError(L"Error adding the resource " + type + L" " + name);
  }
}

uint32_t ResourceWriter::Commit() {
  HANDLE update = std::exchange(update_, nullptr);
  if (!EndUpdateResourceW(update, FALSE)) ThrowLastError(L"Error writing the resources of " + temporary_path_);
  const uint32_t size = FileSize(temporary_path_);
  FileMove(temporary_path_, output_path_);
  committed_ = true;
  return size;
}

}  // namespace pack
