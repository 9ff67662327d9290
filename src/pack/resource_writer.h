// Writing the packed executable: the template's image with a new resource section, in
// a temporary file on the output's volume, moved into place only after every step worked.
// The section is written here, piece by piece (the loader's format: a three-level
// directory of type, name and language, then the data), so that cabinets of any size
// are copied from their files and never held in memory.
//
// Guarantees:
// - The template is checked before anything is written: a complete PE executable (every
//   header and section inside the file), not a DLL, whose resources start a section
//   that only the base relocations follow. Otherwise "Invalid template '<path>': " and
//   the cause.
// - The output path is untouched unless Commit succeeds; a failed or abandoned writer
//   removes its temporary file.
// - Resources a packed template may already carry (every "RES_CAB" and the "CUSTOM"
//   resources RES_CONFIGURATION, RES_CAB_LIST, RES_CAB_SHA256, RES_BANNER, RES_SPLASH)
//   are dropped, so nothing of an earlier pack survives next to the new content; every
//   other resource of the template is kept byte for byte, with its language.
// - New resources are written language neutral, where FindResource looks first; one of
//   the same type, name and language as a kept one replaces it.
// - Everything before the resource section stays byte for byte (the time stamp may be
//   clamped, see ClampTimeStamp); the relocations move
//   behind the new section; data after the last section (a signature, symbols) is left
//   out, since it would no longer fit the image. The header checksum is computed anew.
// - An image of 2 GB or more is refused: no 32-bit process could load it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace pack {

class ResourceWriter {
 public:
  ResourceWriter(const std::wstring& template_path, const std::wstring& output_path);
  ~ResourceWriter();
  ResourceWriter(const ResourceWriter&) = delete;
  ResourceWriter& operator=(const ResourceWriter&) = delete;

  void Add(const std::wstring& type, const std::wstring& name, const ByteBuffer& data);
  // The whole file, read when Commit writes it; it must keep its size until then.
  void AddFile(const std::wstring& type, const std::wstring& name, const std::wstring& path);
  // Sets the level that the manifest of the template (RT_MANIFEST 1) asks Windows to
  // start the program with ("asInvoker", "highestAvailable", "requireAdministrator"):
  // the value of its requestedExecutionLevel's level; the rest stays byte for byte.
  // Throws "Invalid template '<path>': ..." when the template has no such manifest.
  void SetExecutionLevel(const std::wstring& level);
  // A PE time stamp later than |seconds| (since 1970, UTC) is written as |seconds|, as
  // SOURCE_DATE_EPOCH asks; 0 keeps the template's.
  void ClampTimeStamp(uint32_t seconds) { latest_time_stamp_ = seconds; }
  // Writes the executable in a temporary file of |temporary_folder| (on the output's
  // volume) and moves it to the output path; returns its size.
  uint32_t Commit(const std::wstring& temporary_folder);

  // One resource: its bytes in memory, or |size| bytes at |offset| of the file |file|.
  struct Entry {
    std::wstring type;  // text, or "#<number>"
    std::wstring name;
    WORD language = 0;
    DWORD code_page = 0;
    ByteBuffer data;
    std::wstring file;
    uint64_t offset = 0;
    uint32_t size = 0;
  };
  // Where the template's parts are, as the constructor found them.
  struct Layout {
    uint32_t headers_size = 0;  // SizeOfHeaders
    uint32_t optional_offset = 0;
    uint32_t sections_offset = 0;  // of the section table
    uint16_t section_count = 0;
    uint32_t file_alignment = 0;
    uint32_t section_alignment = 0;
    int resource_section = -1;
    int relocation_section = -1;  // -1: none after the resources
  };

 private:
  void Put(Entry entry);

  std::wstring template_path_;
  std::wstring output_path_;
  std::wstring temporary_path_;
  ByteBuffer headers_;  // the template's headers, up to SizeOfHeaders
  Layout layout_;
  std::vector<Entry> entries_;
  uint32_t latest_time_stamp_ = 0;
};

// Whether |name| (any letter case) is one of the CUSTOM resources a pack writes itself.
bool IsPackedCustomName(const std::wstring& name);

}  // namespace pack
