// Writing one cabinet set with the system's cabinet.dll (FCI, MSZIP), loaded at run
// time from the system directory. Everything FCI writes (its temporary files and the
// cabinets) stays in memory; the sources are read from disk.
//
// Guarantees:
// - Cabinet n of the set carries the name |name_of|(n) in its own header and in the
//   header of cabinet n-1, so a reader that follows the set finds each continuation
//   under the name it was stored under.
// - With a size limit, no cabinet is larger than the limit; a file that does not fit
//   is continued in the next cabinet.
// - A name inside the cabinet that is not plain ASCII is stored as UTF-8 with the
//   attribute bit 0x80 set; the other attributes are the source's, masked with 0x27,
//   and the date is the source's last write time in local time.
// - Any failure throws one message naming the cabinet and, where known, the file; no
//   partial set is returned.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace pack {

struct CabinetInput {
  std::wstring source;  // full path of the file to pack
  std::wstring target;  // path inside the cabinet, backslash-separated, relative
};

struct BuiltCabinet {
  std::wstring name;
  ByteBuffer data;
};

// No limit: every cabinet may grow to what the format allows.
constexpr uint32_t kNoCabinetLimit = 0x7FFFFFFF;
// A floor for the limit. Wine's FCI splits at any size (a 300 KB payload at 500 bytes
// gave 850 cabinets, each of them a resource); below one MSZIP block (32 KB) a set only
// grows in cabinets, and Windows' FCI was not tried with tiny limits.
constexpr uint32_t kMinimumCabinetLimit = 16384;

// The cabinets of one set, in order (at least one when |files| is not empty).
std::vector<BuiltCabinet> BuildCabinetSet(const std::vector<CabinetInput>& files,
                                          const std::function<std::wstring(unsigned)>& name_of,
                                          uint32_t cabinet_limit);

}  // namespace pack
