// The optional plain-text log. Off until /Log or the document turns it on; the file
// is opened on the first line written and appended to. Records never interleave:
// one lock is held across the first open and every write.
#pragma once

#include <mutex>
#include <string>

#include "platform/handles.h"
#include "platform/text.h"

class InstallerLog {
 public:
  bool logging_enabled = false;

  // Stores the name after variable expansion.
  void SetLogFile(const std::wstring& text);
  const std::wstring& file_name() const { return file_name_; }
  // Appends "<local time>\t<line in the ANSI code page>\r\n"; an empty line writes nothing.
  // Throws when the file cannot be created, opened or written; a failed open is retried
  // with the next line.
  void WriteLine(const std::wstring& line);

 private:
  std::wstring file_name_;
  FileHandle handle_;
  std::mutex lock_;
};

// WriteLine on the log singleton: the one way every subsystem writes to the log.
void LogLine(const std::wstring& line);
// The same for a line made of pieces (Concat, text.h): LogLine({"Checking ", file}).
void LogLine(TextPieces pieces);
