/*
 * Turns a list of file digests into tab-separated text and back, and reads that text from a
 * module's resource. Parsing is strict: one malformed line throws and no partial list is returned.
 * LoadCabinetDigests therefore tells an absent record, which returns false, from a damaged one,
 * which throws.
 */
#include "transfer/cabinet_digests.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/resource_data.h"
#include "platform/text.h"

const wchar_t kCabinetDigestsType[] = L"CUSTOM";
const wchar_t kCabinetDigestsName[] = L"RES_CAB_SHA256";

namespace {

bool IsDigest(const std::wstring& text) {
  // Upper-case digits are refused because the extraction compares digests as plain strings.
  return text.size() == 64 && text.find_first_not_of(L"0123456789abcdef") == std::wstring::npos;
}

bool ParseSize(const std::wstring& text, uint32_t& size) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of(L"0123456789") != std::wstring::npos) return false;
  // Ten digits at most, so the value fits 64 bits (wcstoull would link MinGW's own).
  unsigned long long value = 0;
  for (wchar_t c : text) value = value * 10 + static_cast<unsigned>(c - L'0');
  // 4294967295 passes and 4294967296 is refused, leaving size unchanged.
  if (value > 0xFFFFFFFFull) return false;
  size = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

std::wstring FormatCabinetDigests(const std::vector<CabinetDigest>& digests) {
  std::wstring text;
  for (const CabinetDigest& digest : digests) {
    // Nothing is escaped, so a cabinet name or path must hold no tab or line end.
    text.append(digest.cabinet)
        .append(L"\t")
        .append(digest.path)
        .append(L"\t")
        .append(NumberText(digest.size))
        .append(L"\t")
        .append(digest.sha256)
        .append(L"\r\n");
  }
  return text;
}

std::vector<CabinetDigest> ParseCabinetDigests(const std::wstring& text) {
  std::vector<CabinetDigest> digests;
  const std::vector<std::wstring> lines = Split(text, L"\r\n");
  for (size_t i = 0; i < lines.size(); ++i) {
    // An empty line anywhere else reaches the field count below and throws.
    if (lines[i].empty() && i + 1 == lines.size()) break;  // after the last line end
    const std::vector<std::wstring> fields = Split(lines[i], L"\t");
    CabinetDigest digest;
    if (fields.size() != 4 || fields[0].empty() || fields[1].empty() || !ParseSize(fields[2], digest.size) ||
        !IsDigest(fields[3])) {
      ThrowError({"Invalid SHA-256 record line ", NumberText(i + 1), ": ", lines[i]});
    }
    digest.cabinet = fields[0];
    digest.path = fields[1];
    digest.sha256 = fields[3];
    digests.push_back(digest);
  }
  return digests;
}

bool LoadCabinetDigests(HMODULE module, std::vector<CabinetDigest>& digests) {
  if (!ResourceExists(module, kCabinetDigestsName, kCabinetDigestsType)) return false;
  // The two resource helpers take name and type in opposite order.
  digests = ParseCabinetDigests(LoadResourceText(module, kCabinetDigestsType, kCabinetDigestsName));
  return true;
}
