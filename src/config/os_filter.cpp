#include "config/os_filter.h"

#include <vector>

#include "platform/error.h"
#include "platform/os_info.h"
#include "platform/text.h"

namespace {

struct ParsedFilter {
  std::vector<int64_t> included;
  std::vector<int64_t> excluded;
};

// Every entry is converted before anything is decided, so an unknown entry fails the
// filter wherever it stands.
template <typename Convert>
ParsedFilter ParseFilter(const std::wstring& filter, Convert convert, const wchar_t* ambiguous_message) {
  ParsedFilter parsed;
  for (const std::wstring& piece : Split(filter, L",")) {
    if (piece.empty()) continue;
    if (piece[0] == L'!') {
      parsed.excluded.push_back(convert(piece.substr(1)));
    } else {
      parsed.included.push_back(convert(piece));
    }
  }
  if (!parsed.included.empty() && !parsed.excluded.empty()) ThrowError({ambiguous_message, filter});
  return parsed;
}

bool Contains(const std::vector<int64_t>& values, int64_t value) {
  for (int64_t item : values) {
    if (item == value) return true;
  }
  return false;
}

bool MatchParsed(const ParsedFilter& parsed, int64_t value) {
  if (!parsed.included.empty()) return Contains(parsed.included, value);
  return !Contains(parsed.excluded, value);
}

}  // namespace

bool MatchOsFilter(int32_t current, const std::wstring& filter) {
  if (filter.empty()) return true;
  ParsedFilter parsed = ParseFilter(
      filter, [](const std::wstring& name) -> int64_t { return OsCodeFromName(name); }, L"Ambiguous OS filter: ");
  return MatchParsed(parsed, current);
}

bool MatchOsFilterRange(const std::wstring& filter, int32_t minimum, int32_t current, int32_t maximum) {
  if (!filter.empty()) {
    if (minimum == kOsNotSet && maximum == kOsNotSet) return MatchOsFilter(current, filter);
    ThrowError({"Conflicting os_filter=", filter, ", os_filter_min=", OsDescription(minimum),
                ", os_filter_max=", OsDescription(maximum)});
  }
  if (minimum != kOsNotSet && current < minimum) return false;
  if (maximum != kOsNotSet && current > maximum) return false;
  return true;
}

bool MatchLcidFilter(uint32_t lcid, const std::wstring& filter) {
  if (filter.empty()) return true;
  // LCIDs are compared as the unsigned 32-bit values the system hands out.
  ParsedFilter parsed = ParseFilter(
      filter, [](const std::wstring& text) -> int64_t { return static_cast<uint32_t>(ParseInt(text)); },
      L"Ambiguous LCID filter: ");
  return MatchParsed(parsed, lcid);
}

bool MatchProcessorArchitectureFilter(const std::wstring& filter, uint16_t architecture) {
  if (filter.empty()) return true;
  for (const std::wstring& piece : Split(filter, L",")) {
    if (piece.empty()) continue;
    const bool negated = piece[0] == L'!';
    if (ProcessorArchitectureFromName(negated ? piece.substr(1) : piece) == architecture) return !negated;
  }
  return false;
}
