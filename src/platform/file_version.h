// File version resources and the system's dotted version numbers.
#pragma once

#include <cstdint>
#include <string>

// The fixed version information of a file (VS_FIXEDFILEINFO, field for field), followed
// by the file's one language/code-page pair: language in the low 16 bits, code page in
// the high 16 bits.
struct FileVersionRecord {
  uint32_t signature;
  uint32_t struct_version;
  uint32_t file_version_ms;
  uint32_t file_version_ls;
  uint32_t product_version_ms;
  uint32_t product_version_ls;
  uint32_t file_flags_mask;
  uint32_t file_flags;
  uint32_t file_os;
  uint32_t file_type;
  uint32_t file_subtype;
  uint32_t file_date_ms;
  uint32_t file_date_ls;
  uint32_t translation;
};

// A file whose translation table holds more than one pair throws ("...: invalid size").
FileVersionRecord GetFileVersionRecord(const std::wstring& path);
// The file version as four dotted unsigned numbers, e.g. "6.0.2900.2180".
std::wstring GetFileVersion(const std::wstring& path);

struct VersionNumber {
  int32_t major = 0;
  int32_t minor = 0;
  int32_t build = 0;
  int32_t revision = 0;
};

// Up to four dotted decimal parts, missing parts 0; empty text is 0.0.0.0. Anything but
// digits and dots throws "Invalid version format: <text>", an empty part "Missing number",
// a fifth part "Invalid number: <last part>".
VersionNumber ParseVersion(const std::wstring& text);
// -1, 0 or 1 as a is lower than, equal to or higher than b, part by part.
int CompareVersions(const std::wstring& a, const std::wstring& b);
