// Text helpers: conversions, parsing with the system's messages, splitting, formatting.
#include <windows.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/error.h"
#include "platform/text.h"

#include "test_support.h"

namespace {}  // namespace

// A null source converts to an empty string in each of the three conversions tried here. The two
// UTF-8 bytes C3 A9 must become the single character U+00E9. The round trip through ANSI uses
// plain ASCII because other characters depend on the machine's code page.
TEST(Conversions, RoundTripAndAbsentSources) {
  EXPECT_EQ(Utf8ToWide("caf\xC3\xA9"), L"caf\u00e9");
  EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr)), L"");
  EXPECT_EQ(WideToAnsi(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(AnsiToWide(WideToAnsi(L"plain text")), L"plain text");
  EXPECT_EQ(Utf8ToAnsi("abc"), "abc");
  EXPECT_EQ(Utf8ToWide(""), L"");
}

TEST(Conversions, InvalidUtf8IsReplacedNotFatal) {
  // Without MB_ERR_INVALID_CHARS the platform substitutes; the text still converts.
  EXPECT_FALSE(Utf8ToWide("a\xFF"
                          "b")
                   .empty());
}

// Letter case is ignored and empty text returns the second argument. For the two real words that
// argument is the opposite of the expected result, so a parser that merely returned it would fail.
TEST(ParseBool, Cases) {
  EXPECT_TRUE(ParseBool(L"TRUE", false));
  EXPECT_FALSE(ParseBool(L"False", true));
  EXPECT_TRUE(ParseBool(L"", true));
  EXPECT_FALSE(ParseBool(L"", false));
  // Blanks are not trimmed and numbers are no substitute for the words; the message quotes the
  // text exactly as given, blanks included.
  for (const wchar_t* bad : {L"yes", L"1", L" true", L"true "}) {
    EXPECT_EQ(ErrorOf([&] { ParseBool(bad, false); }), std::wstring(L"Invalid boolean value: ") + bad);
  }
}

TEST(ParseInt, AcceptsWholeBase10Numbers) {
  struct Case {
    const wchar_t* text;
    int32_t value;
  };
  for (const Case& c : {Case{L"2147483647", 2147483647}, Case{L"-2147483648", INT32_MIN}, Case{L"08", 8},
                        Case{L" 12", 12}, Case{L"-7", -7}, Case{L"+3", 3}, Case{L"0", 0}}) {
    EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
  }
}

TEST(ParseInt, RejectsEverythingElse) {
  EXPECT_EQ(ErrorOf([] { ParseInt(L""); }), L"Missing number");
  for (const wchar_t* bad :
       {L"2147483648", L"-2147483649", L"12 ", L"1.5", L"0x10", L"-", L" ", L"abc", L"99999999999999999999"}) {
    EXPECT_EQ(ErrorOf([&] { ParseInt(bad); }), std::wstring(L"Invalid number: ") + bad);
  }
  // Digits of other scripts and a no-break space are refused too (the message reaches the
  // ANSI code page, which shows them as best it can).
  for (const wchar_t* bad : {L"\xFF11\xFF12", L"\x0661",
                             L"\x00A0"
                             L"12"}) {
    EXPECT_TRUE(StartsWith(ErrorOf([&] { ParseInt(bad); }), L"Invalid number: ")) << WideToAnsi(bad);
  }
}

// Unsigned decimal numbers of the protocols and documents: ASCII digits and nothing
// else, at most 19 of them (every such number fits 64 bits).
TEST(ParseDecimal, TakesAsciiDigitsOnly) {
  uint64_t value = 1;
  EXPECT_TRUE(ParseDecimal(L"0", value));
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(ParseDecimal(L"9999999999999999999", value));
  EXPECT_EQ(value, 9999999999999999999ull);
  for (const wchar_t* bad : {L"", L"10000000000000000000", L"+1", L"-1", L" 1", L"1 ", L"1.5", L"\xFF11", L"\x0661"}) {
    EXPECT_FALSE(ParseDecimal(bad, value)) << WideToAnsi(bad);
  }
  // Read from the middle of a text, up to what follows the digits.
  const wchar_t* range = L"12-34/35";
  EXPECT_TRUE(ReadDecimal(range, value));
  EXPECT_EQ(value, 12u);
  EXPECT_EQ(std::wstring(range), L"-34/35");
  EXPECT_FALSE(ReadDecimal(range, value));
}

// A second argument replaces the default blank set, so trimming quotes leaves the blank inside the
// path alone. All matching characters at an end go, not just one: C:\dir followed by two
// backslashes loses both.
TEST(Trim, BothEndsAndCustomSets) {
  EXPECT_EQ(Trim(L" \r\n"), L"");
  EXPECT_EQ(Trim(L"  a b  "), L"a b");
  EXPECT_EQ(TrimRight(L"  a b  "), L"  a b");
  EXPECT_EQ(Trim(L"\"C:\\x y\"", L"\""), L"C:\\x y");
  EXPECT_EQ(TrimRight(L"C:\\dir\\\\", L"\\"), L"C:\\dir");
  EXPECT_EQ(Trim(L""), L"");
}

// The separator is matched as a whole string, and empty pieces are kept, so n separators give n +
// 1 pieces and empty text gives one empty piece. The third argument caps the number of pieces, 0
// meaning no cap.
TEST(Split, Pieces) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(Split(L"x86,x64", L","), (V{L"x86", L"x64"}));
  EXPECT_EQ(Split(L"", L","), (V{L""}));
  EXPECT_EQ(Split(L"a,,b", L","), (V{L"a", L"", L"b"}));
  EXPECT_EQ(Split(L"a,b,c", L",", 2), (V{L"a", L"b,c"}));
  EXPECT_EQ(Split(L"a,b,c", L",", 0), (V{L"a", L"b", L"c"}));
  // The cut falls at the first quote followed by a blank. With a cap of 2 the rest, b" c, stays
  // whole although it contains the separator again.
  EXPECT_EQ(Split(L"a\" b\" c", L"\" ", 2), (V{L"a", L"b\" c"}));
  EXPECT_EQ(Split(L",", L","), (V{L"", L""}));
  // A cap of 1 and an empty separator are both refused instead of returning the text unsplit.
  EXPECT_EQ(ErrorOf([] { Split(L"a", L",", 1); }), L"Invalid parameter");
  EXPECT_EQ(ErrorOf([] { Split(L"a", L""); }), L"Invalid parameter");
}

// Prefix and suffix comparisons are case-sensitive, and a text shorter than the affix is simply no
// match.
TEST(JoinAndAffixes, Basics) {
  EXPECT_EQ(Join(std::vector<std::wstring>{L"a", L"b", L"c"}, L","), L"a,b,c");
  EXPECT_EQ(Join(std::vector<std::wstring>{}, L","), L"");
  EXPECT_TRUE(StartsWith(L"file://x", L"file://"));
  EXPECT_FALSE(StartsWith(L"File://x", L"file://"));
  EXPECT_FALSE(StartsWith(L"fi", L"file"));
  EXPECT_TRUE(EndsWith(L"setup.exe", L".exe"));
  EXPECT_FALSE(EndsWith(L"exe", L".exe"));
}

// The results fit a search that resumes at the match position plus the length of the searched
// text. In the first case the match at index 1 leaves three backslashes at 1 to 3; resuming at 3
// finds only one, which is no pair. Collapsing every pair would give a different result, so these
// rows pin the exact scan.
TEST(ReplaceAll, ResumesPastTheLengthDifference) {
  EXPECT_EQ(ReplaceAll(L"a\\\\\\\\b", L"\\\\", L"\\"), L"a\\\\\\b");  // four backslashes become three
  EXPECT_EQ(ReplaceAll(L"a\\\\b\\\\\\c", L"\\\\", L"\\"), L"a\\b\\\\c");
  EXPECT_EQ(ReplaceAll(L"aaa", L"a", L"b"), L"bbb");
  EXPECT_EQ(ReplaceAll(L"", L"a", L"b"), L"");
  // An empty search text would match everywhere; the input must come back unchanged.
  EXPECT_EQ(ReplaceAll(L"abc", L"", L"x"), L"abc");
}

// Pieces of every kind join in order; narrow literals widen, and a char array that is no
// literal stops at its first zero.
TEST(Concat, NarrowAndWidePieces) {
  const std::wstring wide = L"C:\\caf\u00e9";
  // The view is "cd" with "ef" right behind it and no terminating zero, so a join that ignored the
  // view's length would show the extra letters.
  const std::wstring_view middle = std::wstring_view(L"abcdef").substr(2, 2);
  char buffer[16] = "ab";
  EXPECT_EQ(Concat({"Checking ", wide, L" (", middle, ")", "", buffer}), L"Checking C:\\caf\u00e9 (cd)ab");
  EXPECT_EQ(Concat({}), L"");
  EXPECT_EQ(ErrorOf([&] { ThrowError({"Invalid id: ", wide}); }), L"Invalid id: " + wide);
}

TEST(NumberText, Extremes) {
  EXPECT_EQ(NumberText(0), L"0");
  EXPECT_EQ(NumberText(INT32_MIN), L"-2147483648");
  // The unsigned suffix matters: read as a signed 32-bit number the same bits would print as -1.
  EXPECT_EQ(NumberText(4294967295u), L"4294967295");
  // The lowest 64-bit value is written as a subtraction because its magnitude does not fit a
  // signed literal.
  EXPECT_EQ(NumberText(-9223372036854775807LL - 1), L"-9223372036854775808");
  EXPECT_EQ(NumberText(18446744073709551615ULL), L"18446744073709551615");
}

TEST(FormatString, GrowsPastTheFirstBuffer) {
  EXPECT_EQ(FormatString(L"%d-%ls", 42, L"x"), L"42-x");
  // With the two angle brackets the result is 502 characters long.
  std::wstring long_text(500, L'y');
  EXPECT_EQ(FormatString(L"<%ls>", long_text.c_str()), L"<" + long_text + L">");
  // An empty result is valid output and must not be taken for a failed or truncated format.
  EXPECT_EQ(FormatString(L"%ls", L""), L"");
}

TEST(FormatBytes, Table) {
  struct Case {
    uint32_t n;
    const wchar_t* text;
  };
  for (const Case& c : {Case{0, L"0 bytes"}, Case{1, L"1 byte"}, Case{1023, L"1023 bytes"}, Case{1024, L"1KB"},
                        Case{1536, L"1.5KB"}, Case{1048575, L"1024.0KB"}, Case{1048576, L"1MB"},
                        Case{1572864, L"1.5MB"}, Case{3221225472u, L"3GB"}, Case{4294967295u, L"4.0GB"}}) {
    EXPECT_EQ(FormatBytes(c.n), c.text) << c.n;
  }
}

TEST(Time, CurrentTimeFormat) {
  std::string now = FormatCurrentTime();
  // Ten characters of date, a blank and eight of time make 19. The assertion stops the test before
  // the indexing below could run past a shorter string.
  ASSERT_EQ(now.size(), 19u);
  EXPECT_EQ(now[4], '-');
  EXPECT_EQ(now[10], ' ');
  EXPECT_EQ(now[13], ':');
  EXPECT_EQ(FormatTime(0, L"%Y").size(), 4u);
  // wcsftime returns 0 both for an empty result and for a buffer that is too small, so an empty
  // format is reported as a failure of that function.
  EXPECT_EQ(ErrorOf([] { FormatTime(0, L""); }), L"wcsftime");
}

TEST(ErrorText, HResultsAndSystemText) {
  // Zero and negative values pass through as they are. A positive code keeps its low 16 bits under
  // 0x80070000, so 0x12345 becomes 0x80072345.
  EXPECT_EQ(HResultFromWin32(0), 0);
  EXPECT_EQ(HResultFromWin32(-5), -5);
  EXPECT_EQ(static_cast<uint32_t>(HResultFromWin32(2)), 0x80070002u);
  EXPECT_EQ(static_cast<uint32_t>(HResultFromWin32(0x12345)), 0x80072345u);

  std::wstring success = FormatErrorText(0, L"ctx");
  // System text depends on the Windows language, so only the prefix is compared; the size check
  // then shows that some text follows it.
  EXPECT_TRUE(StartsWith(success, L"0x0 - ctx: ")) << success;
  EXPECT_GT(success.size(), std::wstring(L"0x0 - ctx: ").size());

  // A code with no system text: the hexadecimal code stands on both sides.
  EXPECT_EQ(FormatErrorText(static_cast<int32_t>(0xA1B2C3D4u), L"ctx"), L"0xa1b2c3d4 - ctx: 0xa1b2c3d4");
  EXPECT_EQ(FormatErrorText(static_cast<int32_t>(0xA1B2C3D4u)), L"0xa1b2c3d4: 0xa1b2c3d4");

  std::wstring not_found = FormatErrorText(HResultFromWin32(ERROR_FILE_NOT_FOUND), L"Opening x");
  EXPECT_TRUE(StartsWith(not_found, L"0x80070002 - Opening x: ")) << not_found;
  // System messages normally end in a line break, which must be gone.
  EXPECT_NE(not_found.back(), L'\n');

  // The last error is set directly before the call that reads it, since other API calls in between
  // could overwrite it.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(StartsWith(LastErrorText(L"call"), L"0x80070005 - call: "));
}

// The texts are the platform's (Wine's tables here); the shape around them is ours.
TEST(ErrorText, ErrorsInWords) {
  struct Case {
    int32_t code;
    std::wstring end;  // after the text, or the whole message after "ctx: " when the text is missing
    bool has_text;
  };
  const Case cases[] = {
      {12029, L" (ERROR_INTERNET_CANNOT_CONNECT, 12029)", true},  // from wininet.dll's table
      {HResultFromWin32(12029), L" (ERROR_INTERNET_CANNOT_CONNECT, 12029)", true},
      {ERROR_ACCESS_DENIED, L" (ERROR_ACCESS_DENIED, 5)", true},
      {ERROR_BAD_NETPATH, L" (ERROR_BAD_NETPATH, 53)", true},
      {ERROR_WRONG_DISK, L" (34)", true},                          // a text, no name in the table
      {12031, L"ERROR_INTERNET_CONNECTION_RESET (12031)", false},  // a name, no text in Wine's table
      {static_cast<int32_t>(0x800C0005u), L"INET_E_RESOURCE_NOT_FOUND (0x800c0005)", false},
      {40000, L"error 40000", false},
      {static_cast<int32_t>(0xA1B2C3D4u), L"error 0xa1b2c3d4", false},
  };
  for (const Case& c : cases) {
    const std::wstring text = ErrorInWords(c.code, L"ctx");
    SCOPED_TRACE(WideToAnsi(text));
    ASSERT_TRUE(StartsWith(text, L"ctx: "));
    if (!c.has_text) {
      EXPECT_EQ(text, L"ctx: " + c.end);
      continue;
    }
    ASSERT_GT(text.size(), 5 + c.end.size());
    EXPECT_TRUE(EndsWith(text, c.end));
    const std::wstring words = text.substr(5, text.size() - 5 - c.end.size());
    EXPECT_NE(words.back(), L'.');  // the sentence's full stop would stand before the parenthesis
    EXPECT_EQ(words.find(L"0x"), std::wstring::npos);
  }
}

TEST(ErrorText, MessagesWithInsertsAreNotExpanded) {
  // ERROR_BAD_EXE_FORMAT's text carries a %1 insert (under Wine "Bad EXE format for %1.",
  // on Windows "%1 is not a valid Win32 application."): it comes back with the insert as
  // it stands, without reading arguments. Expanding it without arguments fails, and the
  // text would be the bare code.
  const std::wstring text = FormatErrorText(HResultFromWin32(ERROR_BAD_EXE_FORMAT), L"ctx");
  EXPECT_TRUE(StartsWith(text, L"0x800700c1 - ctx: ")) << text;
  EXPECT_NE(std::wstring::npos, text.find(L"%1", std::wstring(L"0x800700c1 - ctx: ").size())) << text;
}

TEST(ErrorText, ModuleMessageTable) {
  // A module that cannot be loaded falls back to the system's table.
  std::wstring text = FormatErrorText(HResultFromWin32(ERROR_FILE_NOT_FOUND), L"c", L"no-such-module.dll");
  EXPECT_EQ(text, FormatErrorText(HResultFromWin32(ERROR_FILE_NOT_FOUND), L"c"));
}

TEST(Errors, ThrownMessagesCrossTheAnsiBorder) {
  EXPECT_EQ(ErrorOf([] { ThrowError(L"plain message"); }), L"plain message");
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(StartsWith(ErrorOf([] { ThrowLastError(L"ctx"); }), L"0x80070002 - ctx: "));
  // The pieces are joined after the last error is read: a long context still names it.
  const std::wstring path(300, L'p');
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(StartsWith(ErrorOf([&] {
                           ThrowLastError({"Error opening \"", path, "\""});
                         }),
                         L"0x80070005 - Error opening \"" + path + L"\": "));
}

// Message templates of the document are filled, never used as printf formats.
TEST(FillTemplate, FillsTheFirstPercentSOnly) {
  struct Case {
    const wchar_t* format;
    const wchar_t* expected;
  } cases[] = {
      {L"Copying %s", L"Copying C:\\a%d.txt"},  {L"no value", L"no value"},   {L"%s and %s", L"C:\\a%d.txt and %s"},
      {L"100%% of %s", L"100% of C:\\a%d.txt"}, {L"%n%x%ls %", L"%n%x%ls %"},
  };
  for (const Case& c : cases) EXPECT_EQ(FillTemplate(c.format, L"C:\\a%d.txt"), c.expected) << c.format;
}

// %NAME% references as process starts expand command-line text: a value is not scanned
// again, and what is no reference stays as written.
TEST(ExpandEnvironmentVariables, ReplacesEachReferenceOnce) {
  SetEnvironmentVariableW(L"CORVANE_TEXT_A", L"alpha");
  SetEnvironmentVariableW(L"CORVANE_TEXT_SELF", L"%CORVANE_TEXT_A%");
  // Passing null removes the variable, so the undefined case does not depend on the environment
  // the tests were started in.
  SetEnvironmentVariableW(L"CORVANE_TEXT_UNDEFINED", nullptr);
  // An undefined name expands to nothing. Unlike in FillTemplate, a doubled percent sign stays
  // doubled.
  struct Case {
    const wchar_t* text;
    const wchar_t* expected;
  } cases[] = {
      {L"x%CORVANE_TEXT_A%y%CORVANE_TEXT_A%", L"xalphayalpha"},
      {L"%CORVANE_TEXT_SELF% #GUID [id]", L"%CORVANE_TEXT_A% #GUID [id]"},
      {L"<%CORVANE_TEXT_UNDEFINED%>", L"<>"},
      {L"100%% and 50% off", L"100%% and 50% off"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandEnvironmentVariables(c.text), c.expected) << c.text;
  // The environment belongs to the whole process, so the names are removed again for the tests
  // that follow.
  SetEnvironmentVariableW(L"CORVANE_TEXT_A", nullptr);
  SetEnvironmentVariableW(L"CORVANE_TEXT_SELF", nullptr);
}
