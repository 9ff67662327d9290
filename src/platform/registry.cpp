#include "platform/registry.h"

#include "platform/error.h"
#include "platform/handles.h"
#include "platform/os_info.h"
#include "platform/text.h"

namespace {

// Operating-system code of Windows XP: the first system that knows registry views.
const int32_t kWindowsXP = 75;

struct RootKeyEntry {
  const wchar_t* name;
  HKEY key;
};

const RootKeyEntry kRootKeys[] = {
    {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKEY_USERS", HKEY_USERS},
};

// The registry calls return their error codes; no last-error value is read.
[[noreturn]] void ThrowRegistryError(LONG error, TextPieces context) {
  // The code is wrapped as an HRESULT before formatting: error 2 with context C reads "0x80070002
  // - C: " followed by the system's text.
  ThrowError(FormatErrorText(HResultFromWin32(static_cast<int32_t>(error)), Concat(context)));
}

// Returns the code instead of throwing, so that each caller can decide whether a missing key is an
// error and word its own message.
LONG OpenKey(HKEY root, const std::wstring& key_path, REGSAM access, KeyHandle& key) {
  return RegOpenKeyExW(root, key_path.c_str(), 0, access, key.receive());
}

LONG OpenForRead(WowView view, HKEY root, const std::wstring& key_path, KeyHandle& key) {
  // The view is a set of access bits: KEY_READ (0x20019) with WowView64 (0x100) asks for 0x20119,
  // and the default view adds nothing.
  return OpenKey(root, key_path, KEY_READ | view, key);
}

// Type and size only; no data is read.
LONG QueryTypeAndSize(const KeyHandle& key, const std::wstring& name, DWORD& type, DWORD& size) {
  // Both outputs get a defined value first, so they are usable even when the query fails.
  type = REG_NONE;
  size = 0;
  return RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size);
}

// Reads the data into whole wide characters; an odd last byte is not a character.
// A buffer that is too small (the value grew since its size was read) is an error.
LONG QueryCharacters(const KeyHandle& key, const std::wstring& name, DWORD size, std::wstring& characters) {
  // The size is in bytes and is rounded up: 5 bytes give 3 characters, a buffer of 6 bytes.
  // Callers handle a size of 0 before they come here.
  std::wstring buffer((size + 1) / 2, L'\0');
  DWORD read = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  LONG error = RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&buffer[0]), &read);
  if (error == ERROR_SUCCESS) {
    // The second count is what was really read and is rounded down: 5 bytes leave 2 characters.
    // This also shortens the text when the value shrank between the two queries.
    buffer.resize(read / sizeof(wchar_t));
    // The caller's string changes only on success.
    characters.swap(buffer);
  }
  return error;
}

std::wstring KeyText(HKEY root, const std::wstring& key_path) { return Concat({RootKeyName(root), "\\", key_path}); }

std::wstring ValueText(HKEY root, const std::wstring& key_path, const std::wstring& name) {
  return Concat({KeyText(root, key_path), "\\", name});
}

// A value about to be read: its key open for reading, its text for messages, its type
// and size.
struct OpenedValue {
  KeyHandle key;
  std::wstring text;
  DWORD type = REG_NONE;
  DWORD size = 0;
};

// Throws "Error opening <key>" (the key in quotes with |quote_key|) or "Error quering
// '<value>'" + |query_suffix|, each with the registry's error.
OpenedValue OpenValue(WowView view, HKEY root, const std::wstring& key_path, const std::wstring& name, bool quote_key,
                      const wchar_t* query_suffix) {
  // The result carries the open key with it, so the caller reads the data through the same handle
  // that gave the type and size.
  OpenedValue value;
  LONG error = OpenForRead(view, root, key_path, value.key);
  if (error != ERROR_SUCCESS) {
    if (quote_key) ThrowRegistryError(error, {"Error opening '", KeyText(root, key_path), "'"});
    // Reached only without |quote_key|, since ThrowRegistryError does not return.
    ThrowRegistryError(error, {"Error opening ", KeyText(root, key_path)});
  }
  // Built before the query because both the failure below and the callers' later messages use it.
  value.text = ValueText(root, key_path, name);
  error = QueryTypeAndSize(value.key, name, value.type, value.size);
  if (error != ERROR_SUCCESS) ThrowRegistryError(error, {"Error quering '", value.text, "'", query_suffix});
  return value;
}

}  // namespace

HKEY RootKeyFromName(const std::wstring& name) {
  for (const RootKeyEntry& entry : kRootKeys) {
    if (name == entry.name) return entry.key;
  }
  ThrowError({"Unknown HKEY: ", name});
}

std::wstring RootKeyName(HKEY root) {
  for (const RootKeyEntry& entry : kRootKeys) {
    // The predefined roots are fixed handle values, so comparing handles is enough; a key opened
    // by a call is not in the table and throws.
    if (root == entry.key) return entry.name;
  }
  ThrowError({"Unknown HKEY: ", NumberText(reinterpret_cast<uintptr_t>(root))});
}

RegistryLocation ParseRegistryLocation(const std::wstring& text) {
  return ParseRegistryLocation(text, GetOperatingSystem());
}

RegistryLocation ParseRegistryLocation(const std::wstring& text, int32_t operating_system) {
  // "HKEY_LOCAL_MACHINE:WOW64_64\Software\App\Version" gives four pieces: the root with its
  // option, "Software", "App" and "Version".
  std::vector<std::wstring> pieces = Split(text, L"\\");
  if (pieces.size() < 2) ThrowError({"Invalid registry path '", text, "'"});

  RegistryLocation location;
  // At most two pieces, so that everything after the first colon is the option: "ROOT:A:B" has the
  // option "A:B", which is then rejected as a whole.
  std::vector<std::wstring> root = Split(pieces[0], L":", 2);
  location.root = RootKeyFromName(root[0]);
  // Without an option, or on an older system, the location keeps the default view.
  if (root.size() > 1 && operating_system >= kWindowsXP) {
    const std::wstring& option = root[1];
    if (option == L"WOW64_64") {
      location.view = WowView64;
    } else if (option == L"WOW64_32") {
      location.view = WowView32;
    } else {
      ThrowError({"Invalid WOW option '", option, "' in '", text, "'"});
    }
  }

  // With one piece after the root, that piece is the key and the value name stays empty:
  // "HKEY_USERS\Software" means the default value of Software. A deeper key needs a closing
  // backslash for this, because "HKEY_USERS\A\B" names value B of key A, while "HKEY_USERS\A\B\"
  // names the default value of A\B.
  if (pieces.size() == 2) {
    location.key_path = pieces[1];
  } else {
    location.value_name = pieces.back();
    // The value name has been copied, so dropping the last and the first piece leaves just the key
    // path to join.
    pieces.pop_back();
    pieces.erase(pieces.begin());
    location.key_path = Join(pieces, L"\\");
  }
  return location;
}

bool RegistryKeyExists(WowView view, HKEY root, const std::wstring& key_path) {
  KeyHandle key;
  // Opening for reading is the test itself, so a key that exists but may not be read ends in the
  // throw below.
  LONG error = OpenForRead(view, root, key_path, key);
  if (error == ERROR_SUCCESS) return true;
  if (error == ERROR_FILE_NOT_FOUND) return false;
  ThrowRegistryError(error, {"Error checking whether '", KeyText(root, key_path), "' exists"});
}

bool RegistryValueExists(WowView view, HKEY root, const std::wstring& key_path, const std::wstring& name) {
  KeyHandle key;
  LONG error = OpenForRead(view, root, key_path, key);
  if (error == ERROR_FILE_NOT_FOUND) return false;
  if (error != ERROR_SUCCESS)
    ThrowRegistryError(error, {"Error checking whether '", KeyText(root, key_path), "' exists"});

  DWORD type = 0;
  DWORD size = 0;
  error = QueryTypeAndSize(key, name, type, size);
  // A complaint about the buffer size still proves that the value is there.
  if (error == ERROR_SUCCESS || error == ERROR_INSUFFICIENT_BUFFER) return true;
  if (error == ERROR_FILE_NOT_FOUND) return false;
  ThrowRegistryError(error, {"Error checking whether '", ValueText(root, key_path, name), "' exists"});
}

DWORD GetRegistryValueType(WowView view, HKEY root, const std::wstring& key_path, const std::wstring& name) {
  // Only the type is copied out; the temporary, with its key, is gone at the end of the statement.
  return OpenValue(view, root, key_path, name, false, L"").type;
}

std::wstring GetRegistryString(WowView view, HKEY root, const std::wstring& key_path, const std::wstring& name) {
  const OpenedValue value = OpenValue(view, root, key_path, name, false, L" value size:");
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
    ThrowError({"Error quering '", value.text, "' value, unexpected type ", NumberText(value.type)});
  }
  // An empty value has nothing to fetch, and QueryCharacters needs a size above zero.
  if (value.size == 0) return std::wstring();

  std::wstring text;
  const LONG error = QueryCharacters(value.key, name, value.size, text);
  if (error != ERROR_SUCCESS) ThrowRegistryError(error, {"Error quering '", value.text, "' value data"});
  // Data written without a terminator keeps all its characters; the terminator (and
  // any padding zeros after it) is not part of the text.
  size_t end = text.find_last_not_of(L'\0');
  // "abc" followed by two zeros has its last other character at index 2 and is cut to length 3.
  // Text of zeros alone becomes empty, and zeros between characters stay.
  text.resize(end == std::wstring::npos ? 0 : end + 1);
  return text;
}

uint32_t GetRegistryDword(WowView view, HKEY root, const std::wstring& key_path, const std::wstring& name) {
  const OpenedValue value = OpenValue(view, root, key_path, name, true, L" size");
  // Checked before the read, so that the four bytes of |number| are the right room for the data.
  if (value.type != REG_DWORD || value.size != sizeof(DWORD)) {
    ThrowError({"Error quering '", value.text, "', unexpected type"});
  }
  DWORD number = 0;
  DWORD size = sizeof(number);
  const LONG error =
      RegQueryValueExW(value.key.get(), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size);
  if (error != ERROR_SUCCESS) ThrowRegistryError(error, {"Error quering '", value.text, "' value"});
  return number;
}

std::vector<std::wstring> GetRegistryMultiString(WowView view, HKEY root, const std::wstring& key_path,
                                                 const std::wstring& name) {
  const OpenedValue value = OpenValue(view, root, key_path, name, false, L" value size");
  if (value.type != REG_MULTI_SZ) {
    ThrowError({"Error quering '", value.text, "' value, unexpected type ", NumberText(value.type)});
  }
  std::vector<std::wstring> texts;
  // A value without data is an empty list, not a list with one empty text.
  if (value.size == 0) return texts;

  std::wstring data;
  const LONG error = QueryCharacters(value.key, name, value.size, data);
  if (error != ERROR_SUCCESS) ThrowRegistryError(error, {"Error quering '", value.text, "' value data"});
  // Each zero ends one text. The empty text that the final zero ends is the list
  // terminator; characters after the last zero are a text stored without its
  // terminator and are kept.
  size_t start = 0;
  // With 0 for a zero character, "a0b00" yields "a", "b" and an empty text, which is removed
  // below. "a0b" yields "a" here and keeps "b" as the rest. "a0" yields "a", which stays because
  // it is not empty.
  for (size_t zero = data.find(L'\0'); zero != std::wstring::npos; zero = data.find(L'\0', start)) {
    texts.push_back(data.substr(start, zero - start));
    start = zero + 1;
  }
  if (start < data.size()) {
    texts.push_back(data.substr(start));
  } else if (!texts.empty() && texts.back().empty()) {
    texts.pop_back();
  }
  return texts;
}

void SetRegistryString(const std::wstring& key_path, const std::wstring& name, const std::wstring& text) {
  KeyHandle key;
  // Opens the key when it exists and creates it otherwise, asking for no more than the right to
  // set values.
  LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                               key.receive(), nullptr);
  if (error != ERROR_SUCCESS) ThrowRegistryError(error, {"Error creating 'HKEY_LOCAL_MACHINE\\", key_path, "'"});

  // The size is in bytes and counts the terminator: "abc" is stored as (3 + 1) * 2 = 8 bytes.
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  error = RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
  if (error != ERROR_SUCCESS) {
    ThrowRegistryError(error, {"Error setting '", KeyText(HKEY_LOCAL_MACHINE, key_path), "'", name, "' value"});
  }
}

void DeleteRegistryValue(const std::wstring& key_path, const std::wstring& name) {
  KeyHandle key;
  // Opens and never creates, so a delete cannot leave a new empty key behind.
  LONG error = OpenKey(HKEY_LOCAL_MACHINE, key_path, KEY_WRITE, key);
  if (error != ERROR_SUCCESS) {
    ThrowRegistryError(error, {"Error opening '", KeyText(HKEY_LOCAL_MACHINE, key_path), "'"});
  }
  error = RegDeleteValueW(key.get(), name.c_str());
  if (error != ERROR_SUCCESS) {
    ThrowRegistryError(error, {"Error deleting '", ValueText(HKEY_LOCAL_MACHINE, key_path, name), "'"});
  }
}
