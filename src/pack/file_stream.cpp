/*
 * Reads and writes files in bounded pieces at 64-bit offsets. InputFile seeks before every read,
 * so its reads may come in any order. OutputFile appends through a buffer and counts the bytes in
 * position_, buffered ones included; Patch can go back to change earlier bytes and then returns to
 * the end. The caller must call Flush after the last Write.
 */
#include "pack/file_stream.h"

#include <cstring>

#include "platform/error.h"
#include "platform/text.h"

namespace pack {
namespace {

// Limits a single ReadFile call and sets the size of the write buffer. It must fit a DWORD, which
// is what the Windows calls take.
const size_t kBufferSize = 1 << 20;

void SeekTo(HANDLE file, uint64_t offset, const std::wstring& path) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) ThrowLastError(L"Error seeking in \"" + path + L"\"");
}

}  // namespace

InputFile::InputFile(const std::wstring& path) : path_(path) {
  // Without FILE_SHARE_WRITE the open fails while another process has the file open for writing,
  // and later opens for writing fail too. FILE_SHARE_DELETE still allows a rename or delete.
  file_.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) ThrowLastError(L"Error opening \"" + path + L"\"");
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file_.get(), &size)) ThrowLastError(L"Error getting the size of \"" + path + L"\"");
  size_ = static_cast<uint64_t>(size.QuadPart);
}

void InputFile::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  // The method is const but moves the handle's file pointer, so two threads must not read through
  // one InputFile at once.
  SeekTo(file_.get(), offset, path_);
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    const DWORD wanted = count < kBufferSize ? static_cast<DWORD>(count) : static_cast<DWORD>(kBufferSize);
    DWORD read = 0;
    if (!ReadFile(file_.get(), bytes, wanted, &read, nullptr)) ThrowLastError(L"Error reading \"" + path_ + L"\"");
    // At the end of the file ReadFile succeeds with 0 bytes; without this test the loop would
    // never end.
    if (read == 0) {
      // The sum is the end of the requested range, however much was read: offset 100 and count 50,
      // failing after 20 bytes, give 100 + 20 + 30 = 150.
      ThrowError(L"Error reading \"" + path_ + L"\": it ends before byte " +
                 NumberText(offset + (bytes - static_cast<unsigned char*>(buffer)) + count));
    }
    bytes += read;
    count -= read;
  }
}

OutputFile::OutputFile(const std::wstring& path) : path_(path) {
  file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) ThrowLastError(L"Error opening " + path);
  buffer_.reserve(kBufferSize);
}

// Does not flush: bytes still in buffer_ are dropped, as they should be when an exception abandons
// the output.
OutputFile::~OutputFile() = default;

void OutputFile::Write(const void* data, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    // Never 0, because a full buffer is flushed at the end of each pass. With 1048570 bytes
    // buffered, a write of 10 stores 6, flushes, then stores 4.
    const size_t room = kBufferSize - buffer_.size();
    const size_t length = count < room ? count : room;
    buffer_.insert(buffer_.end(), bytes, bytes + length);
    bytes += length;
    count -= length;
    position_ += length;
    if (buffer_.size() == kBufferSize) Flush();
  }
}

void OutputFile::WriteZeros(uint64_t count) {
  static const unsigned char kZeros[4096] = {};
  while (count > 0) {
    const size_t length = count < sizeof(kZeros) ? static_cast<size_t>(count) : sizeof(kZeros);
    Write(kZeros, length);
    count -= length;
  }
}

void OutputFile::Flush() {
  if (buffer_.empty()) return;
  DWORD written = 0;
  if (!WriteFile(file_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), &written, nullptr) ||
      written != buffer_.size()) {
    ThrowLastError(L"Error writing " + NumberText(buffer_.size()) + L" byte(s) to \"" + path_ + L"\"");
  }
  // Reached only after a complete write; clear() keeps the reserved capacity.
  buffer_.clear();
}

void OutputFile::Patch(uint64_t offset, const void* data, size_t count) {
  // The bytes to change may still be in the buffer, and the file pointer must be at the end before
  // it is moved away.
  Flush();
  SeekTo(file_.get(), offset, path_);
  DWORD written = 0;
  if (!WriteFile(file_.get(), data, static_cast<DWORD>(count), &written, nullptr) || written != count) {
    ThrowLastError(L"Error writing " + NumberText(count) + L" byte(s) to \"" + path_ + L"\"");
  }
  // After the flush position_ equals the file's length, so the next Flush appends again instead of
  // writing over what follows the patch.
  SeekTo(file_.get(), position_, path_);
}

}  // namespace pack
