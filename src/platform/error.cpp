#include "platform/error.h"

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
    narrow = AsciiOnly(message);
  }
  ThrowError(std::move(narrow));
}

void ThrowError(std::initializer_list<std::wstring_view> pieces) { ThrowError(Concat(pieces)); }

void ThrowError(std::string message) { throw Error(std::move(message)); }

void ThrowLastError(const std::wstring& context) { ThrowError(LastErrorText(context)); }

std::wstring ErrorText(const std::exception& error) {
  try {
    return AnsiToWide(error.what());
  } catch (const std::exception&) {
    return L"(unreadable error message)";
  }
}
