// Text helpers shared by every subsystem: conversions between UTF-8, the ANSI code
// page and wide text, parsing of configuration values, splitting and formatting,
// and the composition of the error text that failing platform calls carry.
// Stateless; safe on any thread. Failures throw std::exception (see error.h).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A null source gives empty text and calls nothing.
std::wstring Utf8ToWide(const char* text);
std::wstring Utf8ToWide(const std::string& text);
std::wstring AnsiToWide(const char* text);
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const wchar_t* text);
std::string WideToAnsi(const std::wstring& text);
std::string Utf8ToAnsi(const std::string& text);
// Up to the first zero; a lone surrogate becomes U+FFFD.
std::string WideToUtf8(const std::wstring& text);

// Empty text gives the default; else "true" or "false" in any letter case.
bool ParseBool(const std::wstring& text, bool default_value);
// The whole text must be a base-10 32-bit integer (leading white space and a sign allowed).
int32_t ParseInt(const std::wstring& text);
// An unsigned decimal number of 1 to 19 ASCII digits at |text|, which is moved past it;
// false when there is none (nothing else is taken: no blank, sign or other digits).
bool ReadDecimal(const wchar_t*& text, uint64_t& value);
// The same for a text that is such a number and nothing else.
bool ParseDecimal(const std::wstring& text, uint64_t& value);

std::wstring Trim(const std::wstring& text, const std::wstring& set = L" \t\n\r");
std::wstring TrimRight(const std::wstring& text, const std::wstring& set = L" \t\n\r");

// Splits at every whole occurrence of the separator; max_pieces <= 0 means no limit,
// and when the limit is reached the rest stays in the last piece.
std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator, int max_pieces = -1);

// One piece of a composed text: wide text, or a narrow ASCII literal. The literals of
// the log lines and messages stay narrow in the program, half the bytes of their wide
// form, with their length known when compiled; joining the pieces widens them. Only
// string literals make narrow pieces (a char array is read up to its first zero).
class TextPiece {
 public:
  TextPiece(const std::wstring& text) : data_(text.data()), size_(text.size()) {}
  TextPiece(std::wstring_view text) : data_(text.data()), size_(text.size()) {}
  TextPiece(const wchar_t* text) : TextPiece(std::wstring_view(text)) {}
  template <size_t N>
  constexpr TextPiece(const char (&ascii)[N]) : data_(ascii), size_((N - 1) | kNarrow) {}

  bool narrow() const { return (size_ & kNarrow) != 0; }
  // Characters; a narrow piece may end sooner, at a zero.
  size_t size() const { return size_ & ~kNarrow; }
  const void* data() const { return data_; }

 private:
  static constexpr size_t kNarrow = ~(~size_t{0} >> 1);
  const void* data_;
  size_t size_;
};
using TextPieces = std::initializer_list<TextPiece>;

// The pieces joined in one allocation. A chain of + makes a temporary string for every
// step, and the code to make and free each one at every such line; pieces do not.
std::wstring Concat(TextPieces pieces);

template <typename Container>
std::wstring Join(const Container& items, const std::wstring& separator) {
  std::wstring result;
  bool first = true;
  for (const auto& item : items) {
    if (!first) result += separator;
    result += item;
    first = false;
  }
  return result;
}

// After each replacement the search resumes |len(replacement) - len(find)| + 1 past the
// match: the document format has always collapsed backslash runs that way.
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& find, const std::wstring& replacement);
bool StartsWith(const std::wstring& text, const std::wstring& prefix);
bool EndsWith(const std::wstring& text, const std::wstring& suffix);

// Decimal text of an integer. (std::to_wstring goes through MinGW's printf, which
// would add about 25 KB to the program.)
std::wstring NumberText(int value);
std::wstring NumberText(unsigned value);
std::wstring NumberText(long value);
std::wstring NumberText(unsigned long value);
std::wstring NumberText(long long value);
std::wstring NumberText(unsigned long long value);

// printf-style formatting into wide text with msvcrt's formatter; use %ls for wide
// string arguments. Its conversions are the common ones (d, u, x, ls, f, ...).
std::wstring FormatString(const wchar_t* format, ...);
std::wstring FormatStringV(const wchar_t* format, va_list args);

// Local time as "%Y-%m-%d %H:%M:%S" in the ANSI code page, for log records.
std::string FormatCurrentTime();
// The current time in UTC as ISO 8601, "2024-05-02T12:03:11Z", for the result file.
std::wstring FormatUtcTime();
std::wstring FormatTime(__time64_t value, const std::wstring& format);
// "1 byte", "1023 bytes", "1.5KB", "3MB", "3GB".
std::wstring FormatBytes(uint64_t bytes);

// The scan that %NAME% references and the session's @[...] and [...] references share:
// each |open| ... |close| with text between is replaced by |resolve|(that text), and
// the search goes on right after the inserted value, so a value is never scanned again;
// an empty reference ("%%", "[]") stays as written, and so does an opening without a close.
template <typename Resolve>
std::wstring ExpandDelimited(const std::wstring& text, const std::wstring& open, wchar_t close, Resolve resolve) {
  std::wstring result = text;
  size_t position = 0;
  for (;;) {
    const size_t start = result.find(open, position);
    if (start == std::wstring::npos) break;
    const size_t inner = start + open.size();
    const size_t end = result.find(close, inner);
    if (end == std::wstring::npos) break;
    if (end == inner) {
      position = end + 1;
      continue;
    }
    const std::wstring value = resolve(result.substr(inner, end - inner));
    result.replace(start, end + 1 - start, value);
    position = start + value.size();
  }
  return result;
}

// Every %NAME% replaced by the environment variable NAME (empty text when it is not
// defined): what process starts apply to command-line text a user gave them. A failing
// lookup throws (GetEnvironmentValue, process.h).
std::wstring ExpandEnvironmentVariables(const std::wstring& text);

// Fills the one "%s" of a message template that comes from the configuration document.
// The document's text is never handed to printf as a format: "%%" becomes "%", the
// first "%s" becomes the value, and everything else stays as written.
std::wstring FillTemplate(const std::wstring& format, const std::wstring& value);

int32_t HResultFromWin32(int32_t code);
// The system's text for a message code, trimmed; empty when it has none. A module name
// makes its message table the source (one that cannot be loaded falls back to the system's).
std::wstring SystemMessageText(uint32_t code, const std::wstring& module = std::wstring());
// "0x<code> - <context>: <system text>"; an empty context is left out, and a module
// name makes its message table the source of the text.
std::wstring FormatErrorText(int32_t hresult, const std::wstring& context = std::wstring(),
                             const std::wstring& module = std::wstring());
// "<context>: <text> (<NAME>, <code>)", the form downloads and copies give their errors
// in: the text of a Win32 code (wininet.dll's table for 12001-12192, the system's for
// the rest) without its final ".", the code's name where the table of the codes they
// meet has it, and the code once, in decimal. An HRESULT that carries a Win32 code is
// that code; another is given in hex, its text from |module|. Without a text the name
// stands alone ("ERROR_INTERNET_CONNECTION_RESET (12031)"), without both "error <code>".
std::wstring ErrorInWords(int32_t code, const std::wstring& context, const std::wstring& module = std::wstring());
// FormatErrorText of GetLastError(); call it right after the failing call.
std::wstring LastErrorText(const std::wstring& context = std::wstring());
