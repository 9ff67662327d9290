#include "platform/text.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/error.h"
#include "platform/handles.h"
#include "platform/process.h"

namespace {

std::wstring MultiByteToWide(UINT code_page, const char* text) {
  if (text == nullptr) return std::wstring();
  // A source length of -1 means up to and including the terminator, so "abc" needs 4 characters
  // and empty text 1. A result of 0 is therefore always a failure.
  int length = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
  if (length == 0) ThrowLastError({"MultiByteToWideChar"});
  std::wstring result(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(code_page, 0, text, -1, &result[0], length) == 0) {
    ThrowLastError({"MultiByteToWideChar"});
  }
  // Drops the terminator that the conversion wrote; std::wstring keeps its own.
  result.resize(static_cast<size_t>(length) - 1);
  return result;
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

}  // namespace

std::wstring Utf8ToWide(const char* text) { return MultiByteToWide(CP_UTF8, text); }
// The text is read up to its first zero, so anything after an embedded zero is lost; the other
// overloads that take a string object pass c_str() in the same way.
std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWide(text.c_str()); }
std::wstring AnsiToWide(const char* text) { return MultiByteToWide(CP_ACP, text); }
std::wstring AnsiToWide(const std::string& text) { return AnsiToWide(text.c_str()); }

namespace {

std::string WideToMultiByte(UINT code_page, const wchar_t* text) {
  if (text == nullptr) return std::string();
  int length = WideCharToMultiByte(code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length == 0) ThrowLastError({"WideCharToMultiByte"});
  std::string result(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(code_page, 0, text, -1, &result[0], length, nullptr, nullptr) == 0) {
    ThrowLastError({"WideCharToMultiByte"});
  }
  result.resize(static_cast<size_t>(length) - 1);
  return result;
}

}  // namespace

std::string WideToAnsi(const wchar_t* text) { return WideToMultiByte(CP_ACP, text); }
std::string WideToUtf8(const std::wstring& text) { return WideToMultiByte(CP_UTF8, text.c_str()); }

std::string WideToAnsi(const std::wstring& text) { return WideToAnsi(text.c_str()); }
// Goes through wide text because the system converts code pages only to and from it.
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }

bool ParseBool(const std::wstring& text, bool default_value) {
  if (text.empty()) return default_value;
  if (EqualsNoCase(text, L"true")) return true;
  if (EqualsNoCase(text, L"false")) return false;
  ThrowError({"Invalid boolean value: ", text});
}

int32_t ParseInt(const std::wstring& text) {
  if (text.empty()) ThrowError("Missing number");
  // wcstol's rules (leading white space, one sign, base 10), but only ASCII: msvcrt's
  // wcstol also takes fullwidth and other digits and a leading no-break space.
  size_t i = text.find_first_not_of(L" \t\n\v\f\r");
  if (i == std::wstring::npos) i = text.size();
  const bool negative = i < text.size() && text[i] == L'-';
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
  int64_t value = 0;
  const size_t digits = i;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && value <= INT32_MAX + int64_t{1}; ++i) {
    value = value * 10 + (text[i] - L'0');
  }
  if (negative) value = -value;
  if (i == digits || i != text.size() || value < INT32_MIN || value > INT32_MAX) {
    ThrowError({"Invalid number: ", text});
  }
  return static_cast<int32_t>(value);
}

bool ReadDecimal(const wchar_t*& text, uint64_t& value) {
  value = 0;
  const wchar_t* start = text;
  for (; *text >= L'0' && *text <= L'9'; ++text) value = value * 10 + static_cast<uint64_t>(*text - L'0');
  return text > start && text - start <= 19;
}

bool ParseDecimal(const std::wstring& text, uint64_t& value) {
  const wchar_t* at = text.c_str();
  return ReadDecimal(at, value) && at == text.c_str() + text.size();
}

std::wstring TrimRight(const std::wstring& text, const std::wstring& set) {
  size_t last = text.find_last_not_of(set);
  return last == std::wstring::npos ? std::wstring() : text.substr(0, last + 1);
}

std::wstring Trim(const std::wstring& text, const std::wstring& set) {
  std::wstring right = TrimRight(text, set);
  size_t first = right.find_first_not_of(set);
  return first == std::wstring::npos ? std::wstring() : right.substr(first);
}

std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator, int max_pieces) {
  if (max_pieces == 1 || separator.empty()) ThrowError("Invalid parameter");
  std::vector<std::wstring> pieces;
  size_t start = 0;
  // The limit leaves room for the rest: "a:b:c" with a limit of 2 is cut once, into "a" and "b:c".
  // Without a limit the first test ends the condition before a negative number is cast to size_t.
  while (max_pieces <= 0 || pieces.size() < static_cast<size_t>(max_pieces - 1)) {
    size_t found = text.find(separator, start);
    if (found == std::wstring::npos) break;
    pieces.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  // Runs in every case, so the result has at least one piece: empty text gives one empty piece,
  // and "a:" gives "a" and an empty one.
  pieces.push_back(text.substr(start));
  return pieces;
}

std::wstring ReplaceAll(const std::wstring& text, const std::wstring& find, const std::wstring& replacement) {
  if (text.empty() || find.empty()) return text;
  std::wstring result = text;
  const size_t step =
      (replacement.size() > find.size() ? replacement.size() - find.size() : find.size() - replacement.size()) + 1;
  size_t position = result.find(find);
  while (position != std::wstring::npos) {
    result.replace(position, find.size(), replacement);
    position = result.find(find, position + step);
  }
  return result;
}

std::wstring Concat(TextPieces pieces) {
  size_t length = 0;
  for (const TextPiece& piece : pieces) length += piece.size();
  std::wstring text;
  text.reserve(length);
  for (const TextPiece& piece : pieces) {
    if (!piece.narrow()) {
      text.append(static_cast<const wchar_t*>(piece.data()), piece.size());
      continue;
    }
    const char* ascii = static_cast<const char*>(piece.data());
    // Through unsigned char, so that a byte above 127 (which the build refuses) could
    // never become a character of U+FF80..U+FFFF.
    for (size_t i = 0; i < piece.size() && ascii[i] != '\0'; ++i) {
      text += static_cast<wchar_t>(static_cast<unsigned char>(ascii[i]));
    }
  }
  return text;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::wstring& text, const std::wstring& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

namespace {

// std::to_string of an integer formats without printf.
std::wstring WidenDigits(const std::string& digits) { return std::wstring(digits.begin(), digits.end()); }

}  // namespace

std::wstring NumberText(int value) { return WidenDigits(std::to_string(value)); }
std::wstring NumberText(unsigned value) { return WidenDigits(std::to_string(value)); }
std::wstring NumberText(long value) { return WidenDigits(std::to_string(value)); }
std::wstring NumberText(unsigned long value) { return WidenDigits(std::to_string(value)); }
std::wstring NumberText(long long value) { return WidenDigits(std::to_string(value)); }
std::wstring NumberText(unsigned long long value) { return WidenDigits(std::to_string(value)); }

std::wstring FormatStringV(const wchar_t* format, va_list args) {
  std::wstring buffer(24, L'\0');
  for (;;) {
    // Formatting uses up a va_list, so each attempt needs a fresh copy of the arguments.
    va_list copy;
    va_copy(copy, args);
    // msvcrt's own formatter: -1 when the room is too small.
    int written = _vsnwprintf(&buffer[0], buffer.size(), format, copy);
    va_end(copy);
    // A count equal to the buffer size means that the text fitted without its terminator; it is
    // retried too. Exactly 24 characters thus take a second round with 48.
    if (written >= 0 && static_cast<size_t>(written) < buffer.size()) {
      buffer.resize(static_cast<size_t>(written));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring FormatString(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring result = FormatStringV(format, args);
  va_end(args);
  return result;
}

namespace {

tm LocalTime(__time64_t value) {
  tm local = {};
  errno_t error = _localtime64_s(&local, &value);
  if (error != 0) ThrowError(FormatErrorText(HResultFromWin32(error), L"_localtime64_s"));
  return local;
}

}  // namespace

std::wstring FormatUtcTime() {
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  return FormatString(L"%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                      now.wSecond);
}

std::string FormatCurrentTime() {
  __time64_t now = _time64(nullptr);
  if (now == -1) ThrowError("_time64");
  tm local = LocalTime(now);
  char buffer[128];
  size_t length = strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
  if (length == 0) ThrowError("strftime");
  return std::string(buffer, length);
}

std::wstring FormatTime(__time64_t value, const std::wstring& format) {
  tm local = LocalTime(value);
  wchar_t buffer[128];
  size_t length = wcsftime(buffer, 128, format.c_str(), &local);
  // Zero is returned when the text and its terminator exceed 128 characters, and also for an empty
  // result, so an empty format throws.
  if (length == 0) ThrowError("wcsftime");
  return std::wstring(buffer, length);
}

std::wstring FormatBytes(uint64_t bytes) {
  const uint64_t n = bytes;
  if (n == 1) return L"1 byte";
  if (n < 1024) return FormatString(L"%lu bytes", static_cast<unsigned long>(n));
  struct Unit {
    uint64_t size;
    const wchar_t* whole;
    const wchar_t* fraction;
  };
  static const Unit units[] = {
      {1073741824UL, L"%.0fGB", L"%.1fGB"},
      {1048576UL, L"%.0fMB", L"%.1fMB"},
      {1024UL, L"%.0fKB", L"%.1fKB"},
  };
  for (const Unit& unit : units) {
    if (n >= unit.size) {
      return FormatString(n % unit.size == 0 ? unit.whole : unit.fraction,
                          static_cast<double>(n) / static_cast<double>(unit.size));
    }
  }
  return std::wstring();  // not reached: n >= 1024 matches the last unit
}

int32_t HResultFromWin32(int32_t code) {
  // Zero is success and a negative code already is an HRESULT, so both pass unchanged, and
  // converting twice does no harm. Code 5 becomes 0x80070005.
  if (code <= 0) return code;
  return static_cast<int32_t>((static_cast<uint32_t>(code) & 0xFFFFu) | 0x80070000u);
}

std::wstring SystemMessageText(uint32_t code, const std::wstring& module) {
  ModuleHandle library;
  if (!module.empty()) library.reset(LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  // Inserts are left as they stand: without arguments, expanding them would read garbage.
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                (library ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores the address of a new buffer in |buffer|,
  // so the pointer's own address is passed, cast to the declared type. The module must stay loaded
  // until the call returns.
  DWORD length = FormatMessageW(flags, library.get(), code, 0x0400, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // Takes over the buffer before the early return, so no path leaks it.
  LocalMemoryHandle owner(buffer);
  if (length == 0 || buffer == nullptr) return std::wstring();
  return Trim(std::wstring(buffer, length), L" \t\n\r");
}

std::wstring FormatErrorText(int32_t hresult, const std::wstring& context, const std::wstring& module) {
  const std::wstring hex = FormatString(L"0x%lx", static_cast<unsigned long>(static_cast<uint32_t>(hresult)));
  std::wstring system_text = SystemMessageText(static_cast<uint32_t>(hresult), module);
  // A code without a message repeats its number in place of the text, so the part after the colon
  // is never empty.
  if (system_text.empty()) system_text = hex;
  std::wstring result = hex;
  if (!context.empty()) result.append(L" - ").append(context);
  result.append(L": ").append(system_text);
  return result;
}

namespace {

// The names of the codes that downloads and copies meet, in the order of kCodes, each
// after one letter for the start it has: "I" for ERROR_INTERNET_, "H" for ERROR_HTTP_,
// "E" for ERROR_ alone, "U" for urlmon's INET_E_ (the HRESULT 0x800C0000 with the code
// in its low half). One narrow text: a table of pointers would cost more than the names.
const uint16_t kCodes[] = {2,     3,     5,     32,    53,    67,    112,   12002, 12005, 12006, 12007, 12029,
                           12030, 12031, 12037, 12038, 12045, 12152, 12157, 12169, 4,     5,     8};
const char kCodeNames[] =
    "EFILE_NOT_FOUND\0EPATH_NOT_FOUND\0EACCESS_DENIED\0ESHARING_VIOLATION\0EBAD_NETPATH\0EBAD_NET_NAME\0EDISK_FULL\0"
    "ITIMEOUT\0IINVALID_URL\0IUNRECOGNIZED_SCHEME\0INAME_NOT_RESOLVED\0ICANNOT_CONNECT\0ICONNECTION_ABORTED\0"
    "ICONNECTION_RESET\0ISEC_CERT_DATE_INVALID\0ISEC_CERT_CN_INVALID\0IINVALID_CA\0HINVALID_SERVER_RESPONSE\0"
    "ISECURITY_CHANNEL_ERROR\0ISEC_INVALID_CERT\0UCANNOT_CONNECT\0URESOURCE_NOT_FOUND\0UDOWNLOAD_FAILURE";

// The name of a Win32 code or an INET_E_ HRESULT, or empty text when the table has none.
std::wstring CodeName(uint32_t code) {
  const char* name = kCodeNames;
  for (uint16_t value : kCodes) {
    const char kind = *name++;
    if ((kind == 'U' ? 0x800C0000u | value : value) == code) {
      std::wstring text = kind == 'I'   ? L"ERROR_INTERNET_"
                          : kind == 'H' ? L"ERROR_HTTP_"
                          : kind == 'U' ? L"INET_E_"
                                        : L"ERROR_";
      while (*name) text += static_cast<wchar_t>(*name++);
      return text;
    }
    name += std::strlen(name) + 1;
  }
  return std::wstring();
}

}  // namespace

std::wstring ErrorInWords(int32_t code, const std::wstring& context, const std::wstring& module) {
  uint32_t value = static_cast<uint32_t>(code);
  // An HRESULT that carries a Win32 code is told as that code.
  const bool win32 = (value >> 16) == 0 || (value >> 16) == 0x8007;
  if (win32) value &= 0xFFFF;
  const bool wininet = win32 && value >= 12001 && value <= 12192;
  std::wstring text = SystemMessageText(value, wininet ? std::wstring(L"wininet.dll") : win32 ? L"" : module);
  if (!text.empty() && text.back() == L'.') text.pop_back();
  const std::wstring name = CodeName(value);
  const std::wstring number = win32 ? NumberText(value) : FormatString(L"0x%lx", static_cast<unsigned long>(value));
  if (text.empty()) {
    return name.empty() ? Concat({context, ": error ", number}) : Concat({context, ": ", name, " (", number, ")"});
  }
  return Concat({context, ": ", text, " (", name, name.empty() ? L"" : L", ", number, ")"});
}

std::wstring LastErrorText(const std::wstring& context) {
  // Read before anything else here, since later calls may overwrite it.
  DWORD error = GetLastError();
  return FormatErrorText(HResultFromWin32(static_cast<int32_t>(error)), context);
}

std::wstring ExpandEnvironmentVariables(const std::wstring& text) {
  return ExpandDelimited(text, L"%", L'%', GetEnvironmentValue);
}

std::wstring FillTemplate(const std::wstring& format, const std::wstring& value) {
  std::wstring text;
  bool filled = false;
  // "%% %s %s" with the value "x" becomes "% x %s". A percent sign at the very end has no partner
  // and is copied. The value goes straight to the output and is not scanned, so percent signs
  // inside it stay.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size()) {
      if (format[i + 1] == L'%') {
        text += L'%';
        ++i;
        continue;
      }
      if (format[i + 1] == L's' && !filled) {
        text += value;
        filled = true;
        ++i;
        continue;
      }
    }
    text += format[i];
  }
  return text;
}
