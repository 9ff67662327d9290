/*
 * Walks a PE image held in memory, from the header offset at 0x3C past the NT signature to the
 * data directories, and tests the size of the security entry.
 */
#include "pack/signature.h"

#include <windows.h>

#include <cstring>

namespace pack {

bool HasSignature(const ByteBuffer& image) {
  auto read32 = [&](size_t at, uint32_t& value) {
    if (at + sizeof(value) > image.size()) return false;
    std::memcpy(&value, &image[at], sizeof(value));
    return true;
  };
  uint32_t pe = 0, signature = 0;
  if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z' || !read32(0x3C, pe)) return false;
  // The 26 bytes are the signature (4), the file header (20) and the magic (2) read next.
  if (!read32(pe, signature) || signature != IMAGE_NT_SIGNATURE || pe + 26 > image.size()) return false;
  const size_t optional = pe + 4 + sizeof(IMAGE_FILE_HEADER);
  const uint16_t magic = static_cast<uint16_t>(image[optional] | (image[optional + 1] << 8));
  const size_t directories = optional + (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC ? 112 : 96);
  uint32_t size = 0;
  // Entries take 8 bytes, address then size, so this size lies 4 * 8 + 4 = 36 bytes into the
  // table.
  return read32(directories + IMAGE_DIRECTORY_ENTRY_SECURITY * 8 + 4, size) && size != 0;
}

}  // namespace pack
