#include "platform/exit_code.h"

#include "platform/text.h"

namespace {

struct KnownCode {
  int32_t code;
  const char* text;
};

// Where the system has no text (Wine lacks many): Windows's own words for its codes,
// shortened, and Corvane's for its own.
const KnownCode kKnownCodes[] = {
    {0, "The operation completed successfully."},
    {1602, "User cancelled installation."},
    {1603, "Fatal error during installation."},
    {1618, "Another installation is already in progress."},
    {1619, "This installation package could not be opened."},
    {1620, "This installation package could not be opened: it is not a valid Windows Installer package."},
    {1625, "This installation is forbidden by system policy."},
    {1633, "This installation package is not supported by this processor type."},
    {1638, "Another version of this product is already installed."},
    {1641, "The installer has initiated a restart."},
    {3010, "A restart is required to complete the install."},
    {0xFFFFFF, "The program could not be started."},
    {-1, "Failed with an error that has no code of its own."},
    {-2, "Cancelled by the user."},
};

}  // namespace

std::wstring ExitCodeMeaning(int32_t code) {
  std::wstring text = SystemMessageText(static_cast<uint32_t>(code));
  if (!text.empty()) return text;
  for (const KnownCode& known : kKnownCodes) {
    if (known.code == code) return AnsiToWide(known.text);
  }
  return text;
}

std::wstring ExitCodeText(int32_t code) {
  std::wstring text = FormatString(L"%ld (0x%lx)", static_cast<long>(code), static_cast<unsigned long>(code));
  const std::wstring meaning = ExitCodeMeaning(code);
  if (!meaning.empty()) text.append(L": ").append(meaning);
  return text;
}
