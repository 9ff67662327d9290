// What every extraction of embedded files shares, whatever the format: the safe-name
// rule, the callbacks and the error record, and the writing of each output file.
//
// Guarantees of Extraction, for every format built on it:
// - Files are written below the target folder only: a name that UnsafeNameReason
//   refuses, or that resolves outside the target, is refused (error kUnsafeFileName)
//   before anything is created for it.
// - A file is written under a temporary name in its folder ("<name>.cvtmp", or
//   "<name>.<n>.cvtmp" when that exists) and moved into place only once it is whole,
//   has its date and attributes and the after-file callback accepted it, so an
//   extraction that fails, is cancelled or is killed never leaves a truncated file
//   under the final name, and a file there from before stays until its replacement is
//   whole.
// - A file that was not extracted whole is removed: removed_files() names it (by its
//   final name) and GetErrorText mentions the last one.
// - Each output folder is created once per run.
// - An extracted file gets the stored date and time and the stored attributes masked
//   with 0x27, set through its open handle.
// - With file digests on, each file is hashed (SHA-256) as it is written, and the
//   after-file callback gets the digest of exactly the bytes that reached the file (read
//   back through the open file when the writer moved within it). A large file is hashed
//   on a second thread while the next bytes are decompressed (one thread per run, made
//   for the first large file); the callback still comes only once its digest is whole.
// - Progress for one file is reported at the start (0 bytes), at the end, and in
//   between at most once per progress interval.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/hash.h"

namespace Cabinet {

// The decompressor's own codes (1 to 11) are passed through; the others are this layer's.
enum ErrorCode : int {
  kSuccess = 0,
  kCabinetNotFound = 1,
  kNotACabinet = 2,
  kUnknownVersion = 3,
  kCorruptCabinet = 4,
  kAllocationFailed = 5,
  kBadCompressionType = 6,
  kMdiFail = 7,
  kTargetFile = 8,
  kReserveMismatch = 9,
  kWrongCabinet = 10,
  kUserAbort = 11,
  kLoadLibraryFailed = 1000,
  kInvalidParameters = 1002,
  kResourceNotFound = 1004,
  kEncrypted = 1008,
  kWrongThread = 1011,
  kInstanceActive = 1012,
  kUnsafeFileName = 1013,
  kCorruptStream = 1014,
};

struct ErrorRecord {
  int code = kSuccess;
  DWORD system_code = 0;
  // The offending name for kUnsafeFileName, what was found damaged for others; may be empty.
  std::wstring detail;
};

// The message of one code of the table; empty for an unknown code.
std::wstring ErrorMessage(int code);

// Why |name| may not be the path of a file inside a cabinet, or empty text when it may:
// it must be relative ("\" or "/" between parts), name no drive or stream (":"), have
// no part made only of dots and blanks but "." (Windows drops trailing dots, so "..."
// acts like ".."), no device name as a part ("CON", "nul.txt", "COM1" ...) and no
// character that Windows refuses in file names. The packer refuses the same names, so
// a packed bootstrapper never meets one.
std::wstring UnsafeNameReason(const std::wstring& name);

// The bytes of the resource |name| of |type| in |module|, in place; false when there is
// none or it is empty.
bool FindResourceBlock(HMODULE module, const std::wstring& name, const std::wstring& type, const BYTE*& data,
                       DWORD& size);

// What the before-file callback learns about the file the decompressor announces.
struct FileInfo {
  std::wstring full_path;      // output folder + file name
  std::wstring file_name;      // without folders
  std::wstring folder_part;    // folder inside the cabinet, with its trailing "\"; may be empty
  std::wstring cabinet_path;   // the path inside the cabinet
  std::wstring output_folder;  // target folder + folder part
  uint32_t size = 0;
  uint16_t attributes = 0;
  uint16_t date = 0;  // DOS date and time as stored (cabinets)
  uint16_t time = 0;
  // For the after-file callback, with file digests on: the digest of the file as written.
  std::wstring sha256;
};

// Each receives the user data given to the run. They may throw.
struct Callbacks {
  // True extracts the file, false skips it.
  bool (*before_file)(const FileInfo& file, void* user_data) = nullptr;
  // Once the file is whole, closed, and has its date and attributes, before it is moved
  // into place; a throw refuses it (it is removed).
  void (*after_file)(const FileInfo& file, void* user_data) = nullptr;
  void (*progress)(const std::wstring& cabinet_path, const std::wstring& full_path, uint32_t total, uint32_t written,
                   float percentage, void* user_data) = nullptr;
};

class Extraction {
 public:
  Extraction() = default;
  virtual ~Extraction() = default;
  Extraction(const Extraction&) = delete;
  Extraction& operator=(const Extraction&) = delete;

  void SetCallbacks(const Callbacks& callbacks) { callbacks_ = callbacks; }
  // Milliseconds between two progress reports for one file; 0 reports every write.
  void SetProgressInterval(DWORD milliseconds) { progress_interval_ = milliseconds; }
  // Whether the files are hashed as they are written (off by default).
  void SetFileDigests(bool on) { file_digests_ = on; }
  // Asks a running extraction to stop; the file being written is removed.
  void RequestAbort() { abort_requested_ = true; }

  const ErrorRecord& last_error() const { return error_; }
  // "Success", or the message of the code, the detail, the incomplete file that was
  // removed, and the system's text.
  std::wstring GetErrorText() const;
  // The full paths of the files the last run removed because they were not whole.
  const std::vector<std::wstring>& removed_files() const { return removed_files_; }

 protected:
  // An output folder, open for creating and renaming files in it by their names alone
  // (Wine then looks up one name in the folder rather than walking the whole path).
  struct Folder {
    std::wstring path;
    FileHandle handle;
  };
  // One file being written, under its temporary name.
  struct Output {
    FileHandle file;
    const Folder* folder = nullptr;
    std::wstring temporary;  // its name in the folder until it is moved into place
    FileInfo info;
    uint32_t written = 0;
    DWORD last_report = 0;
    std::unique_ptr<Sha256> hash;  // with file digests on, until the writer moves within the file
    bool piped = false;            // hashed by the run's hasher thread instead
  };

  // Starts a run into |target|; false (kInvalidParameters) for a target that is no folder.
  bool BeginRun(const std::wstring& target, void* user_data);
  // The output for the file stored as |cabinet_path|: the name is checked, the before-file
  // callback asked, the folder made and the temporary file created. Null with |skipped|
  // when the callback declined the file, null with the error record set on failure.
  std::unique_ptr<Output> BeginFile(FileInfo info, bool& skipped);
  // Writes, hashes, counts and reports progress; false with the error record set.
  bool WriteOutput(Output& output, const void* data, DWORD count);
  // The writer moved within the file: its digest is read back from it at the end.
  void ForgetDigest(Output& output);
  // Completes a file that was written whole: date (UTC, or null for none) and attributes,
  // the after-file callback (whose throw removes the file and goes on), the move into
  // place. False with the error record set; the file is removed then.
  bool FinishFile(std::unique_ptr<Output> output, const FILETIME* utc);
  // Removes a file that is not whole, and remembers it (or that it could not be removed).
  void Discard(Output& output);
  void SetError(int code, DWORD system_code = 0, const std::wstring& detail = std::wstring());
  bool IsAbortRequested() const { return abort_requested_; }
  void* user_data() const { return user_data_; }

 private:
  void ReportProgress(Output& output);
  // The folder |path|, made unless this run made or found it already; null with the error
  // record set when it cannot be made or opened.
  const Folder* MakeFolder(const std::wstring& path);
  // Creates the new file |name| in |folder| (read, write and delete access, no sharing);
  // false with the system's code.
  bool CreateIn(const Folder& folder, const std::wstring& name, FileHandle& file, DWORD& code);
  // Gives the open |file| the name |name| in |folder|, replacing a file of that name.
  bool MoveInto(HANDLE file, const Folder& folder, const std::wstring& name, DWORD& code);

  Callbacks callbacks_;
  DWORD progress_interval_ = 1000;
  bool file_digests_ = false;
  // RequestAbort may come from another thread than the extraction's.
  std::atomic<bool> abort_requested_{false};
  ErrorRecord error_;
  std::vector<std::wstring> removed_files_;
  std::wstring removal_failure_;  // "<path> (<reason>)" of a file that could not be removed

  // State of one run.
  void* user_data_ = nullptr;
  std::wstring target_;                           // with its trailing backslash
  std::wstring target_full_;                      // the same, resolved once
  std::vector<std::unique_ptr<Folder>> folders_;  // made or found by this run
  std::unique_ptr<Sha256Thread> hasher_;          // for large files, made for the first
  bool hasher_busy_ = false;                      // with the digest of an open output
};

}  // namespace Cabinet
