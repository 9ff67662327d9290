// Response files: an installer's answer file written from a template before the
// installer runs. The template is read whole before the target is touched, so a
// template that cannot be read leaves the target as it was.
#pragma once

#include <cstdint>
#include <string>

#include "platform/shared_any.h"

// The `responsefile_format` numbers.
enum ResponseFileFormat : int32_t {
  ResponseFileFormatNone = 0,  // "none": copied unchanged
  ResponseFileFormatText = 1,  // "text": the whole text expanded
  ResponseFileFormatIni = 2,   // "ini": the value after each line's first "=" expanded
};

// "none", "text" or "ini", compared exactly; anything else, empty included, throws
// "Invalid response file format: <text>".
ResponseFileFormat ResponseFileFormatFromString(const std::wstring& text);

class ResponseFile {
 public:
  // Both paths are used as given: the caller has expanded them.
  ResponseFile(const std::wstring& source, const std::wstring& target);
  virtual ~ResponseFile();
  ResponseFile(const ResponseFile&) = delete;
  ResponseFile& operator=(const ResponseFile&) = delete;

  const std::wstring source;
  const std::wstring target;

  // Writes the target from the source; throws the file operation's message on failure.
  virtual void Exec() = 0;
};

// A copy that never overwrites: an existing target makes it fail.
class ResponseFileNone : public ResponseFile {
 public:
  using ResponseFile::ResponseFile;
  void Exec() override;
};

// The template read as ANSI text, expanded with ExpandAllVariables (control values
// included) and written back as ANSI; an existing target is replaced.
class ResponseFileText : public ResponseFile {
 public:
  using ResponseFile::ResponseFile;
  void Exec() override;
};

// Lines end at "\r\n" only (a lone "\n" stays inside its line, and a final "\r\n" is
// kept). In a line with "=", the text after the first "=" is expanded; the key, and
// every line without "=", stays byte for byte. An existing target is replaced.
class ResponseFileIni : public ResponseFile {
 public:
  using ResponseFile::ResponseFile;
  void Exec() override;
};

shared_any<ResponseFile> CreateResponseFile(ResponseFileFormat format, const std::wstring& source,
                                            const std::wstring& target);
