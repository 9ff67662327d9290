// Files the packer reads and writes in pieces, so that no payload has to fit in memory.
// Every failure throws a message that names the file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"

namespace pack {

// A file opened for reading; others may keep it open for reading meanwhile (a template
// may be running, a source open in an editor).
class InputFile {
 public:
  explicit InputFile(const std::wstring& path);
  const std::wstring& path() const { return path_; }
  uint64_t size() const { return size_; }
  // Exactly |count| bytes from |offset|; fewer (the file ends or shrank) throws.
  void ReadAt(uint64_t offset, void* buffer, size_t count) const;

 private:
  std::wstring path_;
  FileHandle file_;
  uint64_t size_ = 0;
};

// A new file written front to back through a buffer.
class OutputFile {
 public:
  explicit OutputFile(const std::wstring& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* data, size_t count);
  void WriteZeros(uint64_t count);
  // Everything written so far reaches the file; further writes go on at the end.
  void Flush();
  // Overwrites bytes already written (and flushed) at |offset|.
  void Patch(uint64_t offset, const void* data, size_t count);
  uint64_t position() const { return position_; }

 private:
  std::wstring path_;
  FileHandle file_;
  std::vector<unsigned char> buffer_;
  uint64_t position_ = 0;
};

// The content of a file, piece by piece: |consume|(data, count) for every piece of
// |count| bytes from |offset|.
template <typename Consumer>
void ReadPieces(const InputFile& input, uint64_t offset, uint64_t count, Consumer consume) {
  std::vector<unsigned char> piece(count < (1u << 20) ? static_cast<size_t>(count) : (1u << 20));
  while (count > 0) {
    const size_t length = count < piece.size() ? static_cast<size_t>(count) : piece.size();
    input.ReadAt(offset, piece.data(), length);
    consume(piece.data(), length);
    offset += length;
    count -= length;
  }
}

}  // namespace pack
