#include "platform/error.h"

#include <stdexcept>

#include "platform/text.h"

namespace {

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
  throw std::runtime_error(narrow);
}

void ThrowLastError(const std::wstring& context) { ThrowError(LastErrorText(context)); }

std::wstring ErrorText(const std::exception& error) {
  try {
    return AnsiToWide(error.what());
  } catch (const std::exception&) {
    return L"(unreadable error message)";
  }
}
