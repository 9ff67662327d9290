// Writing one cabinet set as an LZMA payload (transfer/lzma_payload.h says the format):
// the files in one solid LZMA stream, encoded by 7-Zip's LZMA encoder at its strongest
// level with a dictionary sized to the payload (64 MB at most), split into parts of at
// most the cabinet limit. The stream and the parts are files in a work folder of the
// caller's; the sources are read front to back in pieces, so memory stays near the
// encoder's own (about ten times the dictionary).
//
// Guarantees:
// - Part n carries the name |name_of|(n), the numbering extraction follows.
// - Each file keeps its last write time (in UTC; with a latest time, SOURCE_DATE_EPOCH,
//   a later one is clamped to it) and its read-only, hidden, system and archive
//   attributes; its path inside the set is stored as UTF-8 (one longer than 65535
//   bytes is refused: "Target path too long: <path>"). The encoder's output
//   depends on its input alone, so equal inputs give equal parts.
// - The SHA-256 of each source is taken from the very bytes the encoder read, and a
//   source whose size changes while it is packed fails the set.
// - Any failure throws one message naming the set and, where known, the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pack/cabinet_builder.h"

namespace pack {

BuiltSet BuildLzmaSet(const std::vector<CabinetInput>& files, const std::function<std::wstring(unsigned)>& name_of,
                      uint32_t part_limit, const std::wstring& work_folder, uint64_t latest_time = 0);

}  // namespace pack
