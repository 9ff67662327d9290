// Registry access against the real registry of the test prefix: keys and values live
// under test keys of our own, in both views, and are removed after every test.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/handles.h"
#include "platform/text.h"

#include "test_support.h"

namespace {

// The same path in two forms: the array is passed as it stands, and the string lets tests append
// child names with +. Both must spell the same key, because clean-up deletes through the first
// while child paths are built from the second.
const wchar_t kTestKey[] = L"Software\\Corvane Tests\\Registry";
const std::wstring kTestKeyText = L"Software\\Corvane Tests\\Registry";

// Builds the expected text through FormatErrorText, so the tests do not spell out the system's
// message for a code, which depends on the Windows language.
std::wstring SystemError(LONG code, const std::wstring& context) {
  return FormatErrorText(HResultFromWin32(code), context);
}

KeyHandle CreateKey(HKEY root, REGSAM view, const std::wstring& path) {
  KeyHandle key;
  LONG error =
      RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.receive(), nullptr);
  if (error != ERROR_SUCCESS) throw std::runtime_error("RegCreateKeyExW failed: " + std::to_string(error));
  return key;
}

// Raw data of any type and length, written beside the code under test.
void WriteRaw(HKEY root, REGSAM view, const std::wstring& path, const std::wstring& name, DWORD type, const void* data,
              size_t bytes) {
  KeyHandle key = CreateKey(root, view, path);
  LONG error =
      RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes));
  if (error != ERROR_SUCCESS) throw std::runtime_error("RegSetValueExW failed: " + std::to_string(error));
}

// |characters| exactly as given: embedded and trailing zeros are written as they stand.
void WriteCharacters(const std::wstring& name, DWORD type, const std::wstring& characters) {
  // The registry counts bytes, not characters: four wide characters are stored as 8 bytes.
  WriteRaw(HKEY_CURRENT_USER, 0, kTestKey, name, type, characters.data(), characters.size() * sizeof(wchar_t));
}

// Sets the key's access list from SDDL text; false when the key cannot be changed.
bool SetKeyAccess(HKEY root, const std::wstring& path, const wchar_t* sddl) {
  KeyHandle key;
  // Asks only for the right to change the access list. A key that denies reading can still be
  // opened this way, as long as its list grants that right. A missing key also ends here with
  // false.
  if (RegOpenKeyExW(root, path.c_str(), 0, WRITE_DAC, key.receive()) != ERROR_SUCCESS) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
  LONG error = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor);
  // The conversion allocated the descriptor with LocalAlloc, so it is released here whether or not
  // the key accepted it.
  LocalFree(descriptor);
  return error == ERROR_SUCCESS;
}

// Shared by the test that locks this key and the clean-up that unlocks it; the two must name the
// same key, or the locked one would stay behind. It is built from kTestKeyText, so it has to be
// defined after it.
const std::wstring kDeniedKey = kTestKeyText + L"\\Denied";

// Stores a well-formed REG_DWORD of four bytes directly under the test key, in the root and view
// given.
void WriteDword(HKEY root, REGSAM view, const std::wstring& name, DWORD number) {
  WriteRaw(root, view, kTestKey, name, REG_DWORD, &number, sizeof(number));
}

class RegistryTest : public ::testing::Test {
 protected:
  // Cleans up before the test as well, so keys left by a run that was broken off cannot change the
  // result.
  void SetUp() override { TearDown(); }
  void TearDown() override {
    // Deleting the tree needs reading it: give a locked key its access back first.
    SetKeyAccess(HKEY_CURRENT_USER, kDeniedKey, L"D:(A;;KA;;;WD)");
    DeleteRegistryTree(HKEY_CURRENT_USER, 0, kTestKey);
    // The 64-bit and 32-bit views of HKEY_LOCAL_MACHINE\Software hold separate keys, so each needs
    // its own deletion.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, kTestKey);
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kTestKey);
  }
  // The full name of a value under the test key, in the form in which error messages quote it.
  std::wstring Value(const std::wstring& name) const { return L"HKEY_CURRENT_USER\\" + kTestKeyText + L"\\" + name; }
};

}  // namespace

TEST(RegistryRootKeys, NamesAndHandlesMapBothWays) {
  const struct {
    const wchar_t* name;
    HKEY key;
  } cases[] = {
      {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
      {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {L"HKEY_USERS", HKEY_USERS},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.key, RootKeyFromName(c.name));
    EXPECT_EQ(c.name, RootKeyName(c.key));
  }
  EXPECT_EQ(L"Unknown HKEY: HKLM", ErrorOf([] { RootKeyFromName(L"HKLM"); }));
  EXPECT_EQ(L"Unknown HKEY: hkey_local_machine", ErrorOf([] { RootKeyFromName(L"hkey_local_machine"); }));
  EXPECT_EQ(L"Unknown HKEY: ", ErrorOf([] { RootKeyFromName(L""); }));
  EXPECT_EQ(L"Unknown HKEY: 2147483664", ErrorOf([] { RootKeyName(reinterpret_cast<HKEY>(0x80000010u)); }));
}

TEST(RegistryLocationText, ParsesRootViewKeyAndValue) {
  // The second argument decides whether the view option counts: with 75 and 120 it selects a view,
  // with 65 it is dropped.
  const int32_t kXP = 75, kWindows7 = 120, kWindows2000Sp4 = 65;
  // The text up to the first backslash gives the root and the optional view. In the rest, the last
  // backslash parts key from value: "SOFTWARE\Vendor\Version" becomes key "SOFTWARE\Vendor" and
  // value "Version". If the rest has no backslash, all of it is the key and the value name is
  // empty, as with ".DEFAULT".
  const struct {
    const wchar_t* text;
    int32_t os;
    WowView view;
    HKEY root;
    const wchar_t* key_path;
    const wchar_t* value_name;
  } cases[] = {
      {L"HKEY_LOCAL_MACHINE:WOW64_64\\SOFTWARE\\Vendor\\Version", kWindows7, WowView64, HKEY_LOCAL_MACHINE,
       L"SOFTWARE\\Vendor", L"Version"},
      {L"HKEY_CURRENT_USER:WOW64_32\\Software\\Name", kXP, WowView32, HKEY_CURRENT_USER, L"Software", L"Name"},
      {L"HKEY_USERS\\.DEFAULT", kWindows7, WowViewDefault, HKEY_USERS, L".DEFAULT", L""},
      // A trailing backslash names the default value of a deeper key.
      {L"HKEY_CURRENT_USER\\Software\\Vendor\\", kWindows7, WowViewDefault, HKEY_CURRENT_USER, L"Software\\Vendor",
       L""},
      {L"HKEY_CLASSES_ROOT\\", kWindows7, WowViewDefault, HKEY_CLASSES_ROOT, L"", L""},
      // Before XP there are no views: the option is ignored, unchecked.
      {L"HKEY_LOCAL_MACHINE:WOW64_64\\SOFTWARE\\Version", kWindows2000Sp4, WowViewDefault, HKEY_LOCAL_MACHINE,
       L"SOFTWARE", L"Version"},
      {L"HKEY_LOCAL_MACHINE:WOW64_46\\SOFTWARE\\Version", kWindows2000Sp4, WowViewDefault, HKEY_LOCAL_MACHINE,
       L"SOFTWARE", L"Version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.text));
    RegistryLocation location = ParseRegistryLocation(c.text, c.os);
    EXPECT_EQ(c.view, location.view);
    EXPECT_EQ(c.root, location.root);
    EXPECT_EQ(c.key_path, location.key_path);
    EXPECT_EQ(c.value_name, location.value_name);
  }
}

TEST(RegistryLocationText, RejectsBadPathsRootsAndOptions) {
  // The cases also fix the order of the checks. A text with no backslash is an invalid path even
  // if its root and option are good; then the root is looked up, and the option comes last.
  // Options are matched by exact case, and a colon with nothing after it counts as an empty,
  // invalid option.
  const struct {
    const wchar_t* text;
    int32_t os;
    const wchar_t* message;
  } cases[] = {
      {L"HKEY_CURRENT_USER", 120, L"Invalid registry path 'HKEY_CURRENT_USER'"},
      {L"HKEY_CURRENT_USER:WOW64_64", 120, L"Invalid registry path 'HKEY_CURRENT_USER:WOW64_64'"},
      {L"", 120, L"Invalid registry path ''"},
      {L"HKLM\\Software\\X", 120, L"Unknown HKEY: HKLM"},
      // The root is checked before the option.
      {L"HKLM:bad\\Software\\X", 120, L"Unknown HKEY: HKLM"},
      {L"HKEY_LOCAL_MACHINE:WOW64_46\\Software\\X", 75,
       L"Invalid WOW option 'WOW64_46' in 'HKEY_LOCAL_MACHINE:WOW64_46\\Software\\X'"},
      {L"HKEY_LOCAL_MACHINE:wow64_64\\Software\\X", 120,
       L"Invalid WOW option 'wow64_64' in 'HKEY_LOCAL_MACHINE:wow64_64\\Software\\X'"},
      {L"HKEY_LOCAL_MACHINE:\\Software\\X", 120, L"Invalid WOW option '' in 'HKEY_LOCAL_MACHINE:\\Software\\X'"},
  };
  for (const auto& c : cases) {
    // The whole message is compared, so a change of wording in the parser has to be made here too.
    EXPECT_EQ(c.message, ErrorOf([&] { ParseRegistryLocation(c.text, c.os); }));
  }
}

TEST_F(RegistryTest, KeyExistsForPresentKeysOnly) {
  // Creating the child creates the test key above it as well, so the first check below finds a key
  // that was never created by name.
  CreateKey(HKEY_CURRENT_USER, 0, kTestKeyText + L"\\Child");
  EXPECT_TRUE(RegistryKeyExists(WowViewDefault, HKEY_CURRENT_USER, kTestKey));
  EXPECT_TRUE(RegistryKeyExists(WowViewDefault, HKEY_CURRENT_USER, kTestKeyText + L"\\Child"));
  EXPECT_FALSE(RegistryKeyExists(WowViewDefault, HKEY_CURRENT_USER, kTestKeyText + L"\\Missing"));
  // A path whose parent is also missing is an ordinary "no", not an error.
  EXPECT_FALSE(RegistryKeyExists(WowViewDefault, HKEY_CURRENT_USER, kTestKeyText + L"\\Missing\\Child"));
}

TEST_F(RegistryTest, ValueExistsIncludingTheDefaultValue) {
  WriteDword(HKEY_CURRENT_USER, 0, L"Number", 7);
  EXPECT_TRUE(RegistryValueExists(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Number"));
  EXPECT_FALSE(RegistryValueExists(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Other"));
  // A missing key means that the value does not exist; nothing is thrown.
  EXPECT_FALSE(RegistryValueExists(WowViewDefault, HKEY_CURRENT_USER, kTestKeyText + L"\\Missing", L"Number"));
  // The key exists by now, but its default value has not been set. The existence of the key alone
  // must not count as a default value.
  EXPECT_FALSE(RegistryValueExists(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L""));
  // Seven letters and the terminator make 8 characters. An empty name addresses the key's default
  // value.
  WriteCharacters(L"", REG_SZ, std::wstring(L"default", 8));
  EXPECT_TRUE(RegistryValueExists(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L""));
  // A value of no data still exists.
  WriteRaw(HKEY_CURRENT_USER, 0, kTestKey, L"Empty", REG_BINARY, nullptr, 0);
  EXPECT_TRUE(RegistryValueExists(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Empty"));
}

TEST_F(RegistryTest, ValueTypeOfEachKind) {
  const DWORD number = 1;
  const unsigned char bytes[] = {1, 2, 3};
  WriteCharacters(L"Sz", REG_SZ, std::wstring(L"a", 2));
  WriteCharacters(L"Expand", REG_EXPAND_SZ, std::wstring(L"%TEMP%", 7));
  WriteCharacters(L"Multi", REG_MULTI_SZ, std::wstring(L"a\0\0", 3));
  WriteRaw(HKEY_CURRENT_USER, 0, kTestKey, L"Dword", REG_DWORD, &number, sizeof(number));
  WriteRaw(HKEY_CURRENT_USER, 0, kTestKey, L"Binary", REG_BINARY, bytes, sizeof(bytes));
  const std::pair<const wchar_t*, DWORD> cases[] = {{L"Sz", REG_SZ},
                                                    {L"Expand", REG_EXPAND_SZ},
                                                    {L"Multi", REG_MULTI_SZ},
                                                    {L"Dword", REG_DWORD},
                                                    {L"Binary", REG_BINARY}};
  for (const auto& c : cases)
    EXPECT_EQ(c.second, GetRegistryValueType(WowViewDefault, HKEY_CURRENT_USER, kTestKey, c.first));

  EXPECT_EQ(SystemError(ERROR_FILE_NOT_FOUND, L"Error quering '" + Value(L"Missing") + L"'"),
            ErrorOf([] { GetRegistryValueType(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Missing"); }));
  EXPECT_EQ(
      SystemError(ERROR_FILE_NOT_FOUND, L"Error opening HKEY_CURRENT_USER\\" + kTestKeyText + L"\\Missing"),
      ErrorOf([] { GetRegistryValueType(WowViewDefault, HKEY_CURRENT_USER, kTestKeyText + L"\\Missing", L"x"); }));
}

TEST_F(RegistryTest, StringKeepsEveryStoredCharacter) {
  // The stored texts are given with explicit lengths, because a plain literal would stop at its
  // first zero. Zeros at the end are dropped, however many there are, and an unterminated text
  // keeps its last character. Data of type REG_EXPAND_SZ is returned with its variables
  // unexpanded.
  const struct {
    const wchar_t* name;
    DWORD type;
    std::wstring stored;
    std::wstring expected;
  } cases[] = {
      {L"Terminated", REG_SZ, std::wstring(L"abc\0", 4), L"abc"},
      // Written without a terminator: the last character must survive.
      {L"Unterminated", REG_SZ, L"abc", L"abc"},
      {L"OneCharacter", REG_SZ, L"x", L"x"},
      {L"TwoTerminators", REG_SZ, std::wstring(L"abc\0\0", 5), L"abc"},
      {L"OnlyTerminator", REG_SZ, std::wstring(L"\0", 1), L""},
      {L"NoData", REG_SZ, L"", L""},
      {L"Expand", REG_EXPAND_SZ, std::wstring(L"%SystemRoot%\\x\0", 15), L"%SystemRoot%\\x"},
      {L"Unicode", REG_SZ, std::wstring(L"\u00e9\u4e2d\0", 3), L"\u00e9\u4e2d"},
  };
  // All values are written before the first is read; each has its own name, so none replaces
  // another.
  for (const auto& c : cases) WriteCharacters(c.name, c.type, c.stored);
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.name));
    EXPECT_EQ(c.expected, GetRegistryString(WowViewDefault, HKEY_CURRENT_USER, kTestKey, c.name));
  }
  // An odd byte count: the half character at the end is not text.
  WriteRaw(HKEY_CURRENT_USER, 0, kTestKey, L"Odd", REG_SZ, L"ab", 3);
  // The three bytes are 61 00 62 in hexadecimal: the first two form "a", and the single byte left
  // over is dropped.
  EXPECT_EQ(L"a", GetRegistryString(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Odd"));
}

TEST_F(RegistryTest, StringErrors) {
  WriteDword(HKEY_CURRENT_USER, 0, L"Dword", 4);
  WriteCharacters(L"Multi", REG_MULTI_SZ, std::wstring(L"a\0\0", 3));
  // The number is the registry type that was found: 4 is REG_DWORD and 7 is REG_MULTI_SZ. No
  // system call failed here, so the message has no error code in front.
  EXPECT_EQ(L"Error quering '" + Value(L"Dword") + L"' value, unexpected type 4",
            ErrorOf([] { GetRegistryString(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Dword"); }));
  EXPECT_EQ(L"Error quering '" + Value(L"Multi") + L"' value, unexpected type 7",
            ErrorOf([] { GetRegistryString(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Multi"); }));
  // The context names the step that failed, the query for the size. Its ending differs between the
  // string, number and list readers, so these texts cannot be shared among their tests.
  EXPECT_EQ(SystemError(ERROR_FILE_NOT_FOUND, L"Error quering '" + Value(L"Missing") + L"' value size:"),
            ErrorOf([] { GetRegistryString(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Missing"); }));
  EXPECT_EQ(SystemError(ERROR_FILE_NOT_FOUND, L"Error opening HKEY_CURRENT_USER\\" + kTestKeyText + L"\\Missing"),
            ErrorOf([] { GetRegistryString(WowViewDefault, HKEY_CURRENT_USER, kTestKeyText + L"\\Missing", L"x"); }));
}

TEST_F(RegistryTest, DwordReadsAllBitsAndRejectsOtherShapes) {
  // With all bits set and with none, the number comes back as stored, so no result is set aside to
  // mean "missing"; a missing value throws instead.
  WriteDword(HKEY_CURRENT_USER, 0, L"Max", 0xFFFFFFFFu);
  WriteDword(HKEY_CURRENT_USER, 0, L"Zero", 0);
  EXPECT_EQ(0xFFFFFFFFu, GetRegistryDword(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Max"));
  EXPECT_EQ(0u, GetRegistryDword(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Zero"));

  // Type and size must both fit. "Binary" has the right 4 bytes but the wrong type, "Short" has
  // the right type but only 2 bytes, and "Text" also fills 4 bytes, as two wide characters, but is
  // a string.
  const unsigned char four[] = {1, 0, 0, 0};
  const unsigned char two[] = {1, 0};
  WriteRaw(HKEY_CURRENT_USER, 0, kTestKey, L"Binary", REG_BINARY, four, sizeof(four));
  WriteRaw(HKEY_CURRENT_USER, 0, kTestKey, L"Short", REG_DWORD, two, sizeof(two));
  WriteCharacters(L"Text", REG_SZ, std::wstring(L"1\0", 2));
  for (const wchar_t* name : {L"Binary", L"Short", L"Text"}) {
    EXPECT_EQ(L"Error quering '" + Value(name) + L"', unexpected type",
              ErrorOf([&] { GetRegistryDword(WowViewDefault, HKEY_CURRENT_USER, kTestKey, name); }));
  }
  EXPECT_EQ(SystemError(ERROR_FILE_NOT_FOUND, L"Error quering '" + Value(L"Missing") + L"' size"),
            ErrorOf([] { GetRegistryDword(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Missing"); }));
  // This reader puts the key path in quotes, while the string reader's message for the same
  // failure does not.
  EXPECT_EQ(SystemError(ERROR_FILE_NOT_FOUND, L"Error opening 'HKEY_CURRENT_USER\\" + kTestKeyText + L"\\Missing'"),
            ErrorOf([] { GetRegistryDword(WowViewDefault, HKEY_CURRENT_USER, kTestKeyText + L"\\Missing", L"x"); }));
}

TEST_F(RegistryTest, MultiStringListsInStoredOrder) {
  using List = std::vector<std::wstring>;
  // Each zero ends one text, and an empty text at the very end closes the list. In "a\0\0b\0\0"
  // the empty text in the middle is followed by more data, so it is kept and the result is "a",
  // "", "b". A single zero is an empty list, not a list of one empty text.
  const struct {
    const wchar_t* name;
    std::wstring stored;
    List expected;
  } cases[] = {
      {L"Three", std::wstring(L"a\0b\0c\0\0", 7), {L"a", L"b", L"c"}},
      {L"NoData", L"", {}},
      {L"OnlyTerminator", std::wstring(L"\0", 1), {}},
      {L"EmptyInside", std::wstring(L"a\0\0b\0\0", 6), {L"a", L"", L"b"}},
      // Written without the list terminator, or without the last text's terminator:
      // every stored text must survive.
      {L"NoListTerminator", std::wstring(L"a\0b\0", 4), {L"a", L"b"}},
      {L"NoTerminators", std::wstring(L"a\0b", 3), {L"a", L"b"}},
      {L"Single", L"abc", {L"abc"}},
  };
  // Written as raw characters, so the terminators that some cases leave out are really absent from
  // the registry.
  for (const auto& c : cases) WriteCharacters(c.name, REG_MULTI_SZ, c.stored);
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.name));
    EXPECT_EQ(c.expected, GetRegistryMultiString(WowViewDefault, HKEY_CURRENT_USER, kTestKey, c.name));
  }

  // A plain string is not taken as a list of one: type 1 is REG_SZ, and only REG_MULTI_SZ is
  // accepted.
  WriteCharacters(L"Text", REG_SZ, std::wstring(L"a\0", 2));
  EXPECT_EQ(L"Error quering '" + Value(L"Text") + L"' value, unexpected type 1",
            ErrorOf([] { GetRegistryMultiString(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Text"); }));
  EXPECT_EQ(SystemError(ERROR_FILE_NOT_FOUND, L"Error quering '" + Value(L"Missing") + L"' value size"),
            ErrorOf([] { GetRegistryMultiString(WowViewDefault, HKEY_CURRENT_USER, kTestKey, L"Missing"); }));
}

// A 32-bit process under WOW64: the default view is the 32-bit one, and the 64-bit
// view is another key of HKEY_LOCAL_MACHINE\Software.
TEST_F(RegistryTest, ViewsSelectTheRedirectedKeys) {
  // "Only64" shows whether a view can see the other one's values. "Both" has a different number in
  // each view, so the number read tells which key answered.
  WriteDword(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"Only64", 64);
  WriteDword(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"Both", 64);
  WriteDword(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"Both", 32);

  EXPECT_TRUE(RegistryValueExists(WowView64, HKEY_LOCAL_MACHINE, kTestKey, L"Only64"));
  EXPECT_FALSE(RegistryValueExists(WowView32, HKEY_LOCAL_MACHINE, kTestKey, L"Only64"));
  EXPECT_FALSE(RegistryValueExists(WowViewDefault, HKEY_LOCAL_MACHINE, kTestKey, L"Only64"));
  EXPECT_EQ(64u, GetRegistryDword(WowView64, HKEY_LOCAL_MACHINE, kTestKey, L"Both"));
  EXPECT_EQ(32u, GetRegistryDword(WowView32, HKEY_LOCAL_MACHINE, kTestKey, L"Both"));
  EXPECT_EQ(32u, GetRegistryDword(WowViewDefault, HKEY_LOCAL_MACHINE, kTestKey, L"Both"));

  // Deleting in one view must leave the other alone; the clean-up of this fixture depends on that
  // too.
  DeleteRegistryTree(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kTestKey);
  EXPECT_TRUE(RegistryKeyExists(WowView64, HKEY_LOCAL_MACHINE, kTestKey));
  EXPECT_FALSE(RegistryKeyExists(WowView32, HKEY_LOCAL_MACHINE, kTestKey));
}

TEST_F(RegistryTest, SetAndDeleteUnderTheMachineKey) {
  const std::wstring path = kTestKeyText + L"\\Run";
  // The call takes neither root nor view; the read below shows that the value lands under
  // HKEY_LOCAL_MACHINE in the default view. The "Run" key does not exist before this, so the call
  // has to create it.
  SetRegistryString(path, L"Corvane", L"C:\\setup.exe /q");
  EXPECT_EQ(L"C:\\setup.exe /q", GetRegistryString(WowViewDefault, HKEY_LOCAL_MACHINE, path, L"Corvane"));
  // Stored as REG_SZ with its terminator.
  KeyHandle key;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.receive()));
  DWORD type = 0, size = 0;
  // A null data pointer asks only for the type and the size in bytes.
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key.get(), L"Corvane", nullptr, &type, nullptr, &size));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  // "C:\setup.exe /q" has 15 characters; with the terminator that is 16, or 32 bytes.
  EXPECT_EQ((15u + 1u) * sizeof(wchar_t), size);
  // Closes the test's own handle, so that the following steps and the clean-up do not run with the
  // key held open.
  key.reset();

  SetRegistryString(path, L"Corvane", L"");
  // Setting an empty text stores an empty value and does not delete it.
  EXPECT_EQ(L"", GetRegistryString(WowViewDefault, HKEY_LOCAL_MACHINE, path, L"Corvane"));

  DeleteRegistryValue(path, L"Corvane");
  EXPECT_FALSE(RegistryValueExists(WowViewDefault, HKEY_LOCAL_MACHINE, path, L"Corvane"));
  // Deleting a value that is already gone is an error. If the key itself is missing, the context
  // speaks of opening it instead.
  EXPECT_EQ(SystemError(ERROR_FILE_NOT_FOUND, L"Error deleting 'HKEY_LOCAL_MACHINE\\" + path + L"\\Corvane'"),
            ErrorOf([&] { DeleteRegistryValue(path, L"Corvane"); }));
  EXPECT_EQ(SystemError(ERROR_FILE_NOT_FOUND, L"Error opening 'HKEY_LOCAL_MACHINE\\" + path + L"\\Missing'"),
            ErrorOf([&] { DeleteRegistryValue(path + L"\\Missing", L"Corvane"); }));
  // A value name beyond the registry's limit cannot be set; the system's code for it
  // may differ, the context may not (a quote, not a backslash, before the name).
  const std::wstring long_name(20000, L'n');
  const std::wstring message = ErrorOf([&] { SetRegistryString(path, long_name, L"x"); });
  EXPECT_NE(std::wstring::npos,
            message.find(L" - Error setting 'HKEY_LOCAL_MACHINE\\" + path + L"'" + long_name + L"' value: "));
}

// A key whose security descriptor grants nothing but deletion and changing the
// descriptor: it exists, yet it may not be read.
TEST_F(RegistryTest, KeyThatDeniesReadingIsAnError) {
  const std::wstring& path = kDeniedKey;
  CreateKey(HKEY_CURRENT_USER, 0, path);
  ASSERT_TRUE(SetKeyAccess(HKEY_CURRENT_USER, path, L"D:P(A;;SDWD;;;WD)"));

  const std::wstring key_text = L"HKEY_CURRENT_USER\\" + path;
  const std::wstring exists = L"Error checking whether '" + key_text + L"' exists";
  EXPECT_EQ(SystemError(ERROR_ACCESS_DENIED, exists),
            ErrorOf([&] { RegistryKeyExists(WowViewDefault, HKEY_CURRENT_USER, path); }));
  EXPECT_EQ(SystemError(ERROR_ACCESS_DENIED, exists),
            ErrorOf([&] { RegistryValueExists(WowViewDefault, HKEY_CURRENT_USER, path, L"x"); }));
  EXPECT_EQ(SystemError(ERROR_ACCESS_DENIED, L"Error opening " + key_text),
            ErrorOf([&] { GetRegistryString(WowViewDefault, HKEY_CURRENT_USER, path, L"x"); }));
}
