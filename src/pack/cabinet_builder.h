// Writing one cabinet set with the system's cabinet.dll (FCI, MSZIP), loaded at run
// time from the system directory. FCI's temporary files and the cabinets are files in
// a work folder of the caller's, and the sources are read in FCI's blocks, so memory
// stays small whatever the payload.
//
// Guarantees:
// - Cabinet n of the set carries the name |name_of|(n) in its own header and in the
//   header of cabinet n-1, so a reader that follows the set finds each continuation
//   under the name it was stored under.
// - With a size limit, no cabinet is larger than the limit; a file that does not fit
//   is continued in the next cabinet.
// - A name inside the cabinet that is not plain ASCII is stored as UTF-8 with the
//   attribute bit 0x80 set; the other attributes are the source's, masked with 0x27,
//   and the date is the source's last write time in local time. With a latest time
//   (SOURCE_DATE_EPOCH), a later write time is clamped to it and every date is stored
//   in UTC with the bit 0x100, which the bootstrapper's extraction reads as UTC, so the
//   cabinet is the same in every time zone.
// - The SHA-256 of each source is taken from the very bytes FCI packed, and a source
//   whose size changes while it is packed fails the set.
// - Any failure throws one message naming the cabinet and, where known, the file; no
//   partial set is returned. The work folder's files belong to the caller, who removes
//   the folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pack {

struct CabinetInput {
  std::wstring source;  // full path of the file to pack
  std::wstring target;  // path inside the cabinet, backslash-separated, relative
};

struct BuiltCabinet {
  std::wstring name;
  std::wstring path;  // the cabinet file in the work folder
  uint32_t size = 0;
};

struct BuiltSet {
  std::vector<BuiltCabinet> cabinets;  // in order, at least one
  std::vector<std::wstring> sha256;    // of each input, in the order of the inputs
};

// No limit: every cabinet may grow to what the format allows.
constexpr uint32_t kNoCabinetLimit = 0x7FFFFFFF;
// A floor for the limit. Wine's FCI splits at any size (a 300 KB payload at 500 bytes
// gave 850 cabinets, each of them a resource); below one MSZIP block (32 KB) a set only
// grows in cabinets, and Windows' FCI was not tried with tiny limits.
constexpr uint32_t kMinimumCabinetLimit = 16384;

// A file's last write time in FILETIME units, no later than |latest_time| unless that
// is 0: the date both payload formats store.
uint64_t PackedWriteTime(const FILETIME& written, uint64_t latest_time);

// The cabinets of one set of a non-empty |files|, written into |work_folder|.
BuiltSet BuildCabinetSet(const std::vector<CabinetInput>& files, const std::function<std::wstring(unsigned)>& name_of,
                         uint32_t cabinet_limit, const std::wstring& work_folder, uint64_t latest_time = 0);

}  // namespace pack
