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
// - Everything Extraction guarantees (extraction.h): the safe-name rule, files written
//   under a temporary name and moved into place when whole, incomplete files removed,
//   dates (local time, or UTC when attribute bit 0x100 is set) and attributes, digests,
//   progress. A file the decompressor seeks within is hashed by reading it back.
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
#include "transfer/extraction.h"

namespace Cabinet {

class CExtract : public Extraction {
 public:
  CExtract();
  ~CExtract() override;

  // Loads cabinet.dll and its four functions (once) and creates the decompression
  // context; false with the error record set on failure.
  bool Initialize();
  // Destroys the context, releases the thread registration and unloads the library.
  void CleanUp();

  // Extracts the set that starts with the cabinet file at |cabinet_file| into |target|.
  bool ExtractFile(const std::wstring& cabinet_file, const std::wstring& target, void* user_data);

 protected:
  // One open cabinet (a file or a memory block) or output file, behind an FDI handle.
  struct Stream {
    FileHandle file;
    const BYTE* data = nullptr;  // memory block, when set
    DWORD size = 0;
    DWORD position = 0;
    std::unique_ptr<Output> output;  // an output file, when set
  };

  // The file-access operations handed to the decompressor.
  virtual UINT Read(Stream& stream, void* buffer, UINT count);
  virtual UINT Write(Stream& stream, const void* buffer, UINT count);
  virtual int Close(Stream& stream);
  virtual long Seek(Stream& stream, long offset, int origin);
  // Opens a cabinet; null (with the error record set) on failure.
  virtual Stream* Open(const std::string& name);

  // Runs the decompressor over the set that starts at |directory| + |first_name|.
  bool ExtractSet(const std::string& directory, const std::string& first_name, const std::wstring& target,
                  void* user_data);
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
  // Closes the streams an interrupted run left open; output files among them are removed.
  void CloseAll();
  // The stream behind an FDI handle, or null when the handle is not one of ours (any more).
  Stream* FindStream(INT_PTR handle);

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

  std::exception_ptr callback_error_;
  std::vector<std::unique_ptr<Stream>> streams_;

  // State of one run.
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
