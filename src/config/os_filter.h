// The filters of configurations and components over the locale, the Windows version
// and the processor architecture. Pure list logic over the values of os_info.h: no
// result is cached and a failure (an unknown entry, a mixed filter) throws.
#pragma once

#include <cstdint>
#include <string>

// Comma-separated operating-system identifiers, each either an inclusion or, after a
// leading "!", an exclusion; mixing the two throws "Ambiguous OS filter: <filter>".
// Empty pieces are skipped and pieces are not trimmed; an empty filter matches.
bool MatchOsFilter(int32_t current, const std::wstring& filter);
// A filter, or inclusive bounds (kOsNotSet for none); a filter together with a bound
// throws "Conflicting os_filter=...".
bool MatchOsFilterRange(const std::wstring& filter, int32_t minimum, int32_t current, int32_t maximum);
// The same list rule over decimal LCIDs ("Ambiguous LCID filter: <filter>").
bool MatchLcidFilter(uint32_t lcid, const std::wstring& filter);
// Architecture names, "!" for a negated piece: the first piece naming the machine's
// architecture decides, and a filter that never names it does not match.
bool MatchProcessorArchitectureFilter(const std::wstring& filter, uint16_t architecture);
