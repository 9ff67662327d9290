// The cabinet layer: extraction of Microsoft Cabinet sets through the system's
// cabinet.dll (FDI), loaded at run time from the system directory.
//
// Guarantees:
// - An instance is used entirely on the thread that created it, and only one instance
//   is active per thread: Initialize registers it in thread-local storage (the FDI
//   file operations carry no context of their own) and CleanUp or the destructor
//   removes it again.
// - A spanned set is followed from cabinet to cabinet through the names each header
//   gives; a set that names a cabinet twice fails instead of looping.
// - Files are written below the target folder only: a name that UnsafeNameReason
//   refuses, or that resolves outside the target, is refused (error kUnsafeFileName)
//   before anything is created for it.
// - A file that was not extracted whole is removed: one the decompressor stopped
//   writing (a corrupt or cut cabinet, an abort, an exception of a callback), one
//   shorter than the cabinet says, and one the after-file callback refused by
//   throwing. removed_files() names them and GetErrorText mentions the last one.
// - An extracted file gets the cabinet's date and time (local time, or UTC when
//   attribute bit 0x100 is set) and its attributes masked with 0x27.
// - With file digests on, each file is hashed (SHA-256) as it is written, and the
//   after-file callback gets the digest of exactly the bytes that reached the file
//   (empty when the decompressor moved within the file, so that the caller reads it back).
// - Progress for one file is reported at the start (0 bytes), at the end, and in
//   between at most once per progress interval.
// - Errors never cross cabinet.dll: an exception thrown by a callback stops the
//   extraction and is thrown again by the Extract call. Other failures make Extract
//   return false with the error record set.
#pragma once

#include <windows.h>

#include <fdi.h>

#include <atomic>
#include <cstdint>
#include <exception>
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
};

struct ErrorRecord {
  int code = kSuccess;
  DWORD system_code = 0;
  // The offending name for kUnsafeFileName; empty otherwise.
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

// What the before-file callback learns about the file the decompressor announces.
struct FileInfo {
  std::wstring full_path;      // output folder + file name
  std::wstring file_name;      // without folders
  std::wstring folder_part;    // folder inside the cabinet, with its trailing "\"; may be empty
  std::wstring cabinet_path;   // the path inside the cabinet
  std::wstring output_folder;  // target folder + folder part
  uint32_t size = 0;
  uint16_t attributes = 0;
  uint16_t date = 0;  // DOS date and time as stored
  uint16_t time = 0;
  // For the after-file callback, with file digests on: see the guarantees above.
  std::wstring sha256;
};

// Each receives the user data given to Extract. They may throw (see above).
struct Callbacks {
  // True extracts the file, false skips it.
  bool (*before_file)(const FileInfo& file, void* user_data) = nullptr;
  // Once the file is whole, closed, and has its date and attributes.
  void (*after_file)(const FileInfo& file, void* user_data) = nullptr;
  void (*progress)(const std::wstring& cabinet_path, const std::wstring& full_path, uint32_t total,
                   uint32_t written, float percentage, void* user_data) = nullptr;
};

class CExtract {
 public:
  CExtract();
  virtual ~CExtract();
  CExtract(const CExtract&) = delete;
  CExtract& operator=(const CExtract&) = delete;

  // Loads cabinet.dll and its four functions (once) and creates the decompression
  // context; false with the error record set on failure.
  bool Initialize();
  // Destroys the context, releases the thread registration and unloads the library.
  void CleanUp();

  void SetCallbacks(const Callbacks& callbacks) { callbacks_ = callbacks; }
  // Milliseconds between two progress reports for one file; 0 reports every write.
  void SetProgressInterval(DWORD milliseconds) { progress_interval_ = milliseconds; }
  // Whether the files are hashed as they are written (off by default).
  void SetFileDigests(bool on) { file_digests_ = on; }
  // Asks a running extraction to stop; the file being written is deleted.
  void RequestAbort() { abort_requested_ = true; }

  // Extracts the set that starts with the cabinet file at |cabinet_file| into |target|.
  bool ExtractFile(const std::wstring& cabinet_file, const std::wstring& target, void* user_data);

  const ErrorRecord& last_error() const { return error_; }
  // "Success", or the message of the code, the detail, the incomplete file that was
  // removed, and the system's text.
  std::wstring GetErrorText() const;
  // The full paths of the files the last run removed because they were not whole.
  const std::vector<std::wstring>& removed_files() const { return removed_files_; }

 protected:
  // One open cabinet (a file or a memory block) or output file, behind an FDI handle.
  struct Stream {
    FileHandle file;
    const BYTE* data = nullptr;  // memory block, when set
    DWORD size = 0;
    DWORD position = 0;
    // Output files only.
    bool output = false;
    FileInfo info;
    uint32_t written = 0;
    DWORD last_report = 0;
    std::unique_ptr<Sha256> hash;  // with file digests on, until the file is moved within
  };

  // The file-access operations handed to the decompressor, and its abort test.
  virtual bool IsAbortRequested();
  virtual UINT Read(Stream& stream, void* buffer, UINT count);
  virtual UINT Write(Stream& stream, const void* buffer, UINT count);
  virtual int Close(Stream& stream);
  virtual long Seek(Stream& stream, long offset, int origin);
  // Opens a cabinet; null (with the error record set) on failure.
  virtual Stream* Open(const std::string& name);

  // Runs the decompressor over the set that starts at |directory| + |first_name|.
  bool ExtractSet(const std::string& directory, const std::string& first_name, const std::wstring& target,
                  void* user_data);
  void SetError(int code, DWORD system_code = 0, const std::wstring& detail = std::wstring());
  Stream* AddStream();
  void RemoveStream(Stream* stream);
  // Checks the first four bytes of a cabinet that was just opened.
  bool CheckSignature(const BYTE* bytes, DWORD size);

 private:
  static void* DIAMONDAPI Allocate(ULONG size);
  static void DIAMONDAPI Free(void* memory);
  static INT_PTR DIAMONDAPI OpenThunk(char* name, int flags, int mode);
  static UINT DIAMONDAPI ReadThunk(INT_PTR handle, void* buffer, UINT count);
  static UINT DIAMONDAPI WriteThunk(INT_PTR handle, void* buffer, UINT count);
  static int DIAMONDAPI CloseThunk(INT_PTR handle);
  static long DIAMONDAPI SeekThunk(INT_PTR handle, long offset, int origin);
  static INT_PTR DIAMONDAPI Notify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION notification);

  INT_PTR OnCabinetInfo(PFDINOTIFICATION notification);
  INT_PTR OnCopyFile(PFDINOTIFICATION notification);
  INT_PTR OnCloseFile(PFDINOTIFICATION notification);
  void ReportProgress(Stream& stream);
  // Closes the streams an interrupted run left open; output files among them are removed.
  void CloseAll();
  // The stream behind an FDI handle, or null when the handle is not one of ours (any more).
  Stream* FindStream(INT_PTR handle);
  // Removes a file that is not whole, and remembers it (or that it could not be removed).
  void RemoveIncomplete(const std::wstring& path);

  using FdiCreateFunction = decltype(&::FDICreate);
  using FdiCopyFunction = decltype(&::FDICopy);
  using FdiIsCabinetFunction = decltype(&::FDIIsCabinet);
  using FdiDestroyFunction = decltype(&::FDIDestroy);

  DWORD thread_id_;
  bool registered_ = false;
  ModuleHandle library_;
  FdiCreateFunction fdi_create_ = nullptr;
  FdiCopyFunction fdi_copy_ = nullptr;
  FdiIsCabinetFunction fdi_is_cabinet_ = nullptr;
  FdiDestroyFunction fdi_destroy_ = nullptr;
  HFDI context_ = nullptr;
  ERF erf_ = {};

  Callbacks callbacks_;
  DWORD progress_interval_ = 1000;
  bool file_digests_ = false;
  // RequestAbort may come from another thread than the extraction's.
  std::atomic<bool> abort_requested_{false};
  ErrorRecord error_;
  std::vector<std::wstring> removed_files_;
  std::wstring removal_failure_;  // "<path> (<reason>)" of a file that could not be removed
  std::exception_ptr callback_error_;
  std::vector<std::unique_ptr<Stream>> streams_;

  // State of one run.
  void* user_data_ = nullptr;
  std::wstring target_;
  std::string next_cabinet_;
  bool cabinet_info_seen_ = false;
};

// Reads cabinets from memory blocks: names that start with "*CABINET\" are blocks,
// anything else is a file.
class CExtractMemory : public CExtract {
 public:
  static const char kMemoryPrefix[];

 protected:
  Stream* Open(const std::string& name) override;
  UINT Read(Stream& stream, void* buffer, UINT count) override;
  long Seek(Stream& stream, long offset, int origin) override;
  int Close(Stream& stream) override;

  // Finds the block of |name|; false with the error record set when there is none.
  virtual bool OpenMemoryBlock(const std::string& name, const BYTE*& data, DWORD& size) = 0;
  virtual UINT ReadMemoryBlock(Stream& stream, void* buffer, UINT count);
  virtual long SeekMemoryBlock(Stream& stream, long offset, int origin);
  virtual void CloseMemoryBlock(Stream& stream);
};

// The memory blocks are resources of a module; the cabinets of a spanned set are the
// resources named by the "next cabinet" entries of their headers.
class CExtractResource : public CExtractMemory {
 public:
  // |module| null: the executable itself.
  bool ExtractResource(HMODULE module, const std::wstring& first_name, const std::wstring& type,
                       const std::wstring& target, void* user_data);

 protected:
  bool OpenMemoryBlock(const std::string& name, const BYTE*& data, DWORD& size) override;

 private:
  HMODULE module_ = nullptr;
  std::string first_name_;
  std::wstring type_;
};

}  // namespace Cabinet
