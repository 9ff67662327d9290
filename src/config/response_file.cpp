/*
 * Writes an installer's answer file from a template, in one of three ways chosen by the format.
 * CreateResponseFile picks the class, and its Exec does the work in one call. The text and ini
 * forms hold the whole file in memory as bytes, convert to wide text just for the expansion, and
 * write the result in one go.
 */
#include "config/response_file.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/variables.h"

namespace {

std::string ToBytes(const ByteBuffer& data) { return std::string(data.begin(), data.end()); }
ByteBuffer FromBytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

std::string ExpandAnsi(const std::string& text) { return WideToAnsi(ExpandAllVariables(AnsiToWide(text))); }

// Splits at every "\r\n"; the piece after the last one stays, even when empty, so
// joining the pieces with "\r\n" gives the text back.
std::vector<std::string> SplitLines(const std::string& text) {
  // "a\r\nb\r\n" gives the three pieces "a", "b" and an empty one; that last piece brings the
  // final line end back when the lines are joined.
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

ResponseFileFormat ResponseFileFormatFromString(const std::wstring& text) {
  if (text == L"none") return ResponseFileFormatNone;
  if (text == L"text") return ResponseFileFormatText;
  if (text == L"ini") return ResponseFileFormatIni;
  ThrowError({"Invalid response file format: ", text});
}

ResponseFile::ResponseFile(const std::wstring& source_path, const std::wstring& target_path)
    : source(source_path), target(target_path) {}

ResponseFile::~ResponseFile() = default;

void ResponseFileNone::Exec() { FileCopy(source, target); }

void ResponseFileText::Exec() { WriteWholeFile(target, FromBytes(ExpandAnsi(ToBytes(ReadWholeFile(source))))); }

void ResponseFileIni::Exec() {
  std::vector<std::string> lines = SplitLines(ToBytes(ReadWholeFile(source)));
  for (std::string& line : lines) {
    const std::string::size_type equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The key part includes the "=", so for "dir=x=y" the text "x=y" is expanded and "dir=" is
    // kept. Lines were split beforehand, so a value that expands to text with a line end or "=" is
    // not examined again.
    line = line.substr(0, equals + 1) + ExpandAnsi(line.substr(equals + 1));
  }
  std::string result;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The separator goes between pieces only; a template without a final line end gains none.
    if (i > 0) result += "\r\n";
    result += lines[i];
  }
  WriteWholeFile(target, FromBytes(result));
}

shared_any<ResponseFile> CreateResponseFile(ResponseFileFormat format, const std::wstring& source,
                                            const std::wstring& target) {
  switch (format) {
    case ResponseFileFormatNone:
      return MakeAs<ResponseFile, ResponseFileNone>(source, target);
    case ResponseFileFormatText:
      return MakeAs<ResponseFile, ResponseFileText>(source, target);
    case ResponseFileFormatIni:
      return MakeAs<ResponseFile, ResponseFileIni>(source, target);
  }
  // Reached by a number outside the enum, such as 3, which matches no case above.
  ThrowError({"Invalid response file format: ", NumberText(static_cast<int>(format))});
}
