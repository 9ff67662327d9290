#include "config/os_filter.h"

#include <gtest/gtest.h>

#include "platform/os_info.h"

#include "test_support.h"

namespace {

struct OsFilterCase {
  const wchar_t* filter;
  int32_t current;
  bool matches;
};

TEST(MatchOsFilter, ListsOfInclusionsOrExclusions) {
  const OsFilterCase cases[] = {
      {L"", 75, true},
      {L"winXPsp2,winXPsp3", 82, true},
      {L"winXPsp2,winXPsp3", 84, true},
      {L"winXPsp2,winXPsp3", 80, false},
      {L"winXPsp2,winXPsp3", 120, false},
      {L"!win2000", 45, false},
      {L"!win2000", 50, true},
      {L"!win2000", 120, true},
      {L"!win2000,!winXP", 75, false},
      {L"!win2000,!winXP", 80, true},
      // A "Max" code is a bound, never a detected system.
      {L"winXPMax", 89, true},
      {L"winXPMax", 84, false},
      // Empty pieces are skipped; only commas leaves no entry and matches.
      {L",,winXP,,", 75, true},
      {L",,winXP,,", 80, false},
      {L",", 120, true},
      {L",,,", 5, true},
  };
  for (const OsFilterCase& c : cases) {
    EXPECT_EQ(c.matches, MatchOsFilter(c.current, c.filter)) << c.filter << " current=" << c.current;
  }
}

TEST(MatchOsFilter, Errors) {
  const struct {
    const wchar_t* filter;
    const wchar_t* message;
  } cases[] = {
      {L"winXP,!winME", L"Ambiguous OS filter: winXP,!winME"},
      {L"!winME,winXP", L"Ambiguous OS filter: !winME,winXP"},
      // Pieces are not trimmed: the blank belongs to the identifier.
      {L"winXP, winVista", L"Unsupported operating system code:  winVista"},
      {L"winxp", L"Unsupported operating system code: winxp"},
      {L"!!winXP", L"Unsupported operating system code: !winXP"},
      // An unknown entry fails even after a piece that would have matched.
      {L"win7,winNext", L"Unsupported operating system code: winNext"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.message, ErrorOf([&] { MatchOsFilter(120, c.filter); })) << c.filter;
  }
}

struct RangeCase {
  const wchar_t* filter;
  const wchar_t* minimum;
  int32_t current;
  const wchar_t* maximum;
  bool matches;
};

TEST(MatchOsFilterRange, InclusiveBoundsOrFilter) {
  const RangeCase cases[] = {
      {L"", L"", 5, L"", true},
      {L"", L"winXP", 75, L"", true},
      {L"", L"winXP", 90, L"", true},
      {L"", L"winXP", 95, L"", true},
      {L"", L"winXP", 100, L"", true},
      {L"", L"winXP", 120, L"", true},
      {L"", L"winXP", 65, L"", false},
      // Server 2008 came with Vista but its codes lie above the Vista family.
      {L"", L"", 110, L"winVistaMax", false},
      {L"", L"", 109, L"winVistaMax", true},
      {L"", L"", 103, L"winVistaMax", true},
      {L"", L"win2000", 45, L"winXPMax", true},
      {L"", L"win2000", 89, L"winXPMax", true},
      {L"", L"win2000", 90, L"winXPMax", false},
      {L"", L"win2000", 40, L"winXPMax", false},
      {L"winXPsp3", L"", 84, L"", true},
      {L"winXPsp3", L"", 82, L"", false},
      // The later families continue the pattern: servers lie inside their family.
      {L"", L"win7", 130, L"win7Max", false},
      {L"", L"win8", 135, L"win8Max", true},
      {L"", L"", 145, L"win8Max", false},
      {L"", L"win10", 157, L"win10Max", true},
      {L"", L"win10", 160, L"win10Max", false},
      {L"", L"win81", 165, L"", true},
      {L"", L"winServer2019", 156, L"winServer2022", true},
      {L"", L"winServer2019", 155, L"winServer2022", false},
      {L"win10,win11", L"", 160, L"", true},
      {L"!win11", L"", 165, L"", true},
  };
  for (const RangeCase& c : cases) {
    EXPECT_EQ(c.matches, MatchOsFilterRange(c.filter, OsCodeFromName(c.minimum), c.current, OsCodeFromName(c.maximum)))
        << "filter=" << c.filter << " min=" << c.minimum << " current=" << c.current << " max=" << c.maximum;
  }
}

TEST(MatchOsFilterRange, FilterWithABoundConflicts) {
  EXPECT_EQ(L"Conflicting os_filter=winXP, os_filter_min=Windows 2000, os_filter_max=",
            ErrorOf([] { MatchOsFilterRange(L"winXP", 45, 75, kOsNotSet); }));
  EXPECT_EQ(L"Conflicting os_filter=winXP, os_filter_min=, os_filter_max=Windows 7+",
            ErrorOf([] { MatchOsFilterRange(L"winXP", kOsNotSet, 75, 129); }));
  EXPECT_EQ(L"Conflicting os_filter=,, os_filter_min=Windows XP, os_filter_max=Windows XP+",
            ErrorOf([] { MatchOsFilterRange(L",", 75, 75, 89); }));
}

struct LcidCase {
  const wchar_t* filter;
  uint32_t lcid;
  bool matches;
};

TEST(MatchLcidFilter, ListsOfInclusionsOrExclusions) {
  const LcidCase cases[] = {
      {L"", 1033, true},
      {L"1033,1036", 1033, true},
      {L"1033,1036", 1036, true},
      {L"1033,1036", 1031, false},
      {L"!1033", 1033, false},
      {L"!1033", 1036, true},
      // ParseInt accepts leading blanks, so a blank after the comma is harmless.
      {L"1033, 1036", 1036, true},
      {L"1033,,", 1033, true},
      {L",", 1049, true},
  };
  for (const LcidCase& c : cases) {
    EXPECT_EQ(c.matches, MatchLcidFilter(c.lcid, c.filter)) << c.filter << " lcid=" << c.lcid;
  }
}

TEST(MatchLcidFilter, Errors) {
  const struct {
    const wchar_t* filter;
    const wchar_t* message;
  } cases[] = {
      {L"1033,!1036", L"Ambiguous LCID filter: 1033,!1036"},
      // The blank makes " !1036" an inclusion that is not a number.
      {L"1033, !1036", L"Invalid number:  !1036"},
      {L"1033,en-US", L"Invalid number: en-US"},
      {L"!", L"Missing number"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.message, ErrorOf([&] { MatchLcidFilter(1033, c.filter); })) << c.filter;
  }
}

struct ArchitectureCase {
  const wchar_t* filter;
  uint16_t architecture;
  bool matches;
};

TEST(MatchProcessorArchitectureFilter, FirstPieceNamingTheMachineDecides) {
  const ArchitectureCase cases[] = {
      {L"", 9, true},
      {L"x86,x64", 0, true},
      {L"x86,x64", 9, true},
      {L"x86,x64", 6, false},
      // Negations alone never include anything.
      {L"!x86", 0, false},
      {L"!x86", 9, false},
      {L"!x86,x64", 9, true},
      {L"x64,!x64", 9, true},
      {L"!x64,x64", 9, false},
      {L",,ia64,", 6, true},
      {L",", 0, false},
      // An x64 component on ARM64 only where the author lists arm64 too (x64 emulation).
      {L"x64", 12, false},
      {L"x64,arm64", 12, true},
      {L"arm64", 9, false},
      {L"!arm64,x86", 12, false},
  };
  for (const ArchitectureCase& c : cases) {
    EXPECT_EQ(c.matches, MatchProcessorArchitectureFilter(c.filter, c.architecture))
        << c.filter << " architecture=" << c.architecture;
  }
}

TEST(MatchProcessorArchitectureFilter, UnknownNames) {
  EXPECT_EQ(L"Invalid processor architecture: X64", ErrorOf([] { MatchProcessorArchitectureFilter(L"X64", 9); }));
  EXPECT_EQ(L"Invalid processor architecture:  x64", ErrorOf([] { MatchProcessorArchitectureFilter(L"x86, x64", 9); }));
  // Pieces after the deciding one are never read.
  EXPECT_TRUE(MatchProcessorArchitectureFilter(L"x64,bogus", 9));
}

}  // namespace
