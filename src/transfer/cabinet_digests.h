// The SHA-256 record of the files packed into an executable's cabinets: the "CUSTOM"
// resource "RES_CAB_SHA256", written by corvane-pack and checked by the extraction.
// Cabinet checksums miss some damage (two flips can cancel out); the record does not.
//
// The text is UTF-16LE without a terminator, one line per file, ending in CR LF:
//   <first cabinet of the set> TAB <path inside the cabinet> TAB <size> TAB <sha256>
// e.g. "SETUP_MY_TOOL_1_0_1.CAB\tbin\big.bin\t90000\t3f0a...". Paths use "\"; sizes are
// decimal; digests are 64 lower-case hexadecimal digits. Bootstrappers that know no
// record ignore the resource, and an executable without one extracts unchecked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

extern const wchar_t kCabinetDigestsType[];  // "CUSTOM"
extern const wchar_t kCabinetDigestsName[];  // "RES_CAB_SHA256"

struct CabinetDigest {
  std::wstring cabinet;  // the set's first cabinet, e.g. "SETUP_1.CAB"
  std::wstring path;     // inside the cabinet
  uint32_t size = 0;
  std::wstring sha256;
};

std::wstring FormatCabinetDigests(const std::vector<CabinetDigest>& digests);
// Throws "Invalid SHA-256 record line <n>: <line>" for a line not of the form above.
std::vector<CabinetDigest> ParseCabinetDigests(const std::wstring& text);

// The record of |module| (null: the executable), read from its resource; false when the
// module carries none.
bool LoadCabinetDigests(HMODULE module, std::vector<CabinetDigest>& digests);
