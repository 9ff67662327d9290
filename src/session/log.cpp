/*
 * Sends each line through LogLine to the singleton's WriteLine, which keeps one file handle open
 * between lines. SetLogFile must come before the first written line, because a handle that is
 * already open stays in use.
 */
#include "session/log.h"

#include <windows.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/singletons.h"
#include "session/variables.h"

void InstallerLog::SetLogFile(const std::wstring& text) {
  // Expanded before the lock is taken: #CABPATH may make the run's folder, which logs a line
  // through WriteLine, and one thread cannot take lock_ twice.
  std::wstring expanded = ExpandAllVariables(text);
  std::lock_guard<std::mutex> guard(lock_);
  file_name_ = expanded;
}

void InstallerLog::WriteLine(const std::wstring& line) {
  if (!logging_enabled || line.empty()) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (!handle_) {
    if (file_name_.empty()) file_name_ = CombinePath(GetTemporaryDirectory(), L"CorvaneLog.txt");
    std::wstring directory = GetDirectoryPart(file_name_);
    if (!directory.empty()) CreateDirectories(directory);
    FileHandle file = OpenFileAt(file_name_, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (!file) ThrowLastError({"Error creating or opening \"", file_name_, "\""});
    SetFilePointer(file.get(), 0, nullptr, FILE_END);
    handle_ = std::move(file);
  }
  std::string record = FormatCurrentTime() + "\t" + WideToAnsi(line) + "\r\n";
  DWORD written = 0;
  if (!WriteFile(handle_.get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr)) {
    ThrowLastError({"Error writing to \"", file_name_, "\""});
  }
}

void LogLine(const std::wstring& line) { Log().WriteLine(line); }

void LogLine(TextPieces pieces) { Log().WriteLine(Concat(pieces)); }
