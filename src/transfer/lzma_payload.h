// LZMA payloads: the files of one cabinet set in one solid LZMA stream, written by
// `corvane-pack /Compression lzma` and extracted here with 7-Zip's LZMA decoder. Cabinets
// have no LZMA method, so the container is the system's own; everything else about a
// cabinet set holds for it: its resources are the set's "SETUP_..._<n>.CAB" names, the
// SHA-256 record, the safe-name rule, progress, cancel and the removal of incomplete
// files (extraction.h).
//
// The format (integers little-endian). Part n of the set, resource "SETUP_..._<n>.CAB",
// begins with
//   "CVLZ", u32 n
// and part 1 goes on with the stream header (kHeaderSize bytes):
//   u16 format version (1), u16 flags (0), u32 number of parts,
//   u64 packed size (the LZMA bytes of all parts), u64 unpacked size,
//   u32 file table size, u8[5] LZMA properties, u8[3] zeros,
//   the SHA-256 of the file table as 64 lower-case hexadecimal digits (ASCII).
// The LZMA bytes follow, in part 1 after the header, in later parts after their 8 bytes;
// the stream has no end mark. Unpacked it is the file table, then the bytes of each file
// in the table's order. The table is
//   u32 number of files, then for each file: u32 size, u32 attributes (0x27 kept),
//   u64 last write time (FILETIME, UTC), u16 name length in bytes, the name in UTF-8
//   (the path inside the set, "\" between parts).
//
// Guarantees of the extraction, besides Extraction's:
// - Nothing is written before the file table has matched its SHA-256.
// - Damage that the decoder notices, a stream cut short or longer than the header says,
//   and a missing or foreign part fail with the file (or the table) named; the file being
//   written is removed. Damage the decoder does not notice is caught by the SHA-256
//   record of each file.
// - A callback that throws stops the extraction; the file being written is removed and
//   the error passes on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "transfer/extraction.h"

namespace Cabinet {

const char kLzmaMagic[4] = {'C', 'V', 'L', 'Z'};
const uint16_t kLzmaFormatVersion = 1;
const DWORD kPartHeaderSize = 8;
const DWORD kHeaderSize = 100;

// Whether a resource's first bytes are those of an LZMA payload's part.
bool IsLzmaPayload(const BYTE* data, DWORD size);

class LzmaExtract : public Extraction {
 public:
  // Extracts the set whose first part is the resource |first_name| (named as
  // "..._1.CAB"; part n is "..._<n>.CAB") of |type| in |module| (null: the executable)
  // into |target|; false with the error record set on failure.
  bool ExtractResource(HMODULE module, const std::wstring& first_name, const std::wstring& type,
                       const std::wstring& target, void* user_data);
};

}  // namespace Cabinet
