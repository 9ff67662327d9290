#include "platform/error.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/text.h"

namespace {

class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Used only when the message itself cannot be converted: keeps the ASCII part.
std::string AsciiOnly(const std::wstring& message) {
  std::string narrow;
  for (wchar_t c : message) narrow += (c < 0x80) ? static_cast<char>(c) : '?';
  return narrow;
}

}  // namespace

void ThrowError(const std::wstring& message) {
  std::string narrow;
  try {
    narrow = WideToAnsi(message);
  } catch (const std::exception&) {
    // Without this fallback the caller would see the conversion's failure in place of the error
    // being reported.
    narrow = AsciiOnly(message);
  }
  ThrowError(std::move(narrow));
}

void ThrowError(TextPieces pieces) { ThrowError(Concat(pieces)); }

void ThrowError(std::string message) { throw Error(std::move(message)); }

void ThrowLastError(const std::wstring& context) { ThrowError(LastErrorText(context)); }

void ThrowLastError(TextPieces context) {
  // Read first, because joining the pieces allocates memory and may change the thread's last
  // error.
  const int32_t error = HResultFromWin32(static_cast<int32_t>(GetLastError()));
  ThrowError(FormatErrorText(error, Concat(context)));
}

std::wstring ErrorText(const std::exception& error) {
  try {
    // operator new's error names only its class; the places that allocate what the
    // outside sizes (whole files) say more.
    if (std::strcmp(error.what(), "std::bad_alloc") == 0) return L"Not enough memory";
    return AnsiToWide(error.what());
  } catch (const std::exception&) {
    return L"(unreadable error message)";
  }
}
