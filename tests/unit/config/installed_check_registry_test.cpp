// Registry checks against real keys and values of the test prefix: a key of the tests'
// own under HKEY_CURRENT_USER for the comparisons, and one under HKEY_LOCAL_MACHINE
// (which, unlike HKEY_CURRENT_USER\Software, has separate 64-bit and 32-bit views) for
// the view options. Both are removed after every test.
#include <windows.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "config/installed_check.h"
#include "installed_check_support.h"
#include "platform/handles.h"
#include "platform/text.h"

namespace {

// The path has no root, so the same key name serves both hives and both views; the root and view
// are passed beside it.
const std::wstring kKey = L"Software\\Corvane Tests\\Checks";
// Write creates kKey and nothing below it, so this subkey stays absent. It is built from kKey and
// must therefore be defined after it.
const std::wstring kMissingKey = kKey + L"\\Missing";

void Write(HKEY root, REGSAM view, const std::wstring& name, DWORD type, const void* data, size_t bytes) {
  KeyHandle key;
  LONG error =
      RegCreateKeyExW(root, kKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.receive(), nullptr);
  if (error != ERROR_SUCCESS) throw std::runtime_error("RegCreateKeyExW failed: " + std::to_string(error));
  error = RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes));
  if (error != ERROR_SUCCESS) throw std::runtime_error("RegSetValueExW failed: " + std::to_string(error));
}

void WriteText(HKEY root, REGSAM view, const std::wstring& name, DWORD type, const std::wstring& text) {
  // The registry wants the size in bytes with the terminating null included: "64" is stored as 3
  // characters, 6 bytes.
  Write(root, view, name, type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

// The view has to be the one the key was written with, as the two views under HKEY_LOCAL_MACHINE
// hold separate copies of it. TearDown also calls this for keys that a test did not create.
void DeleteTestKey(HKEY root, REGSAM view) { DeleteRegistryTree(root, view, kKey); }

struct Attributes {
  const wchar_t* fieldname;
  const wchar_t* fieldtype;
  const wchar_t* fieldvalue;
  const wchar_t* comparison;
  // Pasted in before the closing of the element, so this is how a case adds defaultvalue or
  // wowoption. Left empty, those attributes are absent from the XML.
  std::wstring extra = L"";  // further attributes, written as they are
};

// The root is fixed to HKEY_CURRENT_USER, so the tests of other roots build their XML themselves.
// Nothing is escaped, so values must not contain quotes, ampersands or angle brackets.
std::wstring RegistryXml(const Attributes& a, const std::wstring& path = kKey) {
  return L"<installedcheck type=\"check_registry_value\" rootkey=\"HKEY_CURRENT_USER\" path=\"" + path +
         L"\" fieldname=\"" + a.fieldname + L"\" fieldtype=\"" + a.fieldtype + L"\" fieldvalue=\"" + a.fieldvalue +
         L"\" comparison=\"" + a.comparison + L"\" " + a.extra + L"/>";
}

// The values are written anew before every test and the keys deleted after it, so a test is free
// to overwrite them, as some do with Five and Expand.
class RegistryCheckTest : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    DWORD five = 5;
    Write(HKEY_CURRENT_USER, 0, L"Five", REG_DWORD, &five, sizeof five);
    WriteText(HKEY_CURRENT_USER, 0, L"Version", REG_SZ, L"1.2.3");
    // Contains a reference to a variable that is normally set, so a reader that expanded it would
    // return visibly different text.
    WriteText(HKEY_CURRENT_USER, 0, L"Expand", REG_EXPAND_SZ, L"x%PATH%y");
    // An empty name addresses the key's default value, which the rows with an empty fieldname
    // read.
    WriteText(HKEY_CURRENT_USER, 0, L"", REG_SZ, L"default");
    const wchar_t list[] = L"a\0b\0";
    // The literal's own terminator serves as the second null that ends a REG_MULTI_SZ: a, null, b,
    // null, null make 5 characters. sizeof counts them all only while list is an array and not a
    // pointer.
    Write(HKEY_CURRENT_USER, 0, L"List", REG_MULTI_SZ, list, sizeof list);
  }
  void TearDown() override {
    DeleteTestKey(HKEY_CURRENT_USER, 0);
    // Both views are cleared because WowOptionSelectsTheView writes to both, and may fail before
    // it deletes anything itself.
    DeleteTestKey(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    DeleteTestKey(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    SetEnvironmentVariableW(L"CORVANE_CHECK_NAME", nullptr);
    LoggedTest::TearDown();
  }
  // Loads and evaluates in one step, so an error from either reaches the caller. A test that has
  // to tell the two apart calls LoadCheck itself.
  bool Evaluate(const Attributes& a, const std::wstring& path = kKey) {
    return LoadCheck(RegistryXml(a, path))->IsInstalled();
  }
};

}  // namespace

TEST_F(RegistryCheckTest, ExistenceTestsNeverUseTheDefault) {
  struct Case {
    const wchar_t* comparison;
    std::wstring path;
    const wchar_t* fieldname;
    bool expected;
  } cases[] = {
      {L"exists", kKey, L"", true},  // no field name: the key
      {L"exists", kMissingKey, L"", false},
      {L"exists", kKey, L"Five", true},  // a field name: the value
      {L"exists", kKey, L"Nothing", false},
      {L"key_exists", kKey, L"Nothing", true},
      {L"key_exists", kMissingKey, L"", false},
      {L"value_exists", kKey, L"List", true},
      {L"value_exists", kKey, L"", true},  // the key's default value
      {L"value_exists", kMissingKey, L"Five", false},
  };
  for (const Case& c : cases) {
    // The default is true in every row, so a row expecting false would fail if a missing key or
    // value fell back to it. The rows also show that key_exists ignores the field name: it holds
    // for Nothing, a value that does not exist.
    Attributes a{c.fieldname, L"", L"", c.comparison, L"defaultvalue=\"true\""};
    EXPECT_EQ(c.expected, Evaluate(a, c.path)) << WideToAnsi(RegistryXml(a, c.path));
  }
}

TEST_F(RegistryCheckTest, ExistenceTestsLog) {
  Evaluate({L"Five", L"", L"", L"exists"});
  Evaluate({L"", L"", L"", L"exists"}, kMissingKey);
  // The load line joins root, path and field name, so a check without a field name ends in a bare
  // backslash. The later lines leave the root out and say "key" or "value" according to what was
  // tested.
  EXPECT_EQ((std::vector<std::wstring>{
                L"Loaded 'registry' installed check 'HKEY_CURRENT_USER\\" + kKey + L"\\Five'",
                L"Checking whether registry value '" + kKey + L"\\Five' exists",
                L"Registry value '" + kKey + L"\\Five' found",
                L"Loaded 'registry' installed check 'HKEY_CURRENT_USER\\" + kMissingKey + L"\\'",
                L"Checking whether registry key '" + kMissingKey + L"' exists",
                L"Registry key '" + kMissingKey + L"' not found",
            }),
            TakeLog());
}

TEST_F(RegistryCheckTest, MissingKeyOrValueGivesTheDefault) {
  struct Case {
    std::wstring path;
    const wchar_t* fieldname;
    const wchar_t* default_value;
    bool expected;
    std::wstring line;
  } cases[] = {
      {kMissingKey, L"Five", L"True", true,
       L"*** No registry key found: " + kMissingKey + L"\\Five, default value: true"},
      {kKey, L"Nothing", L"", false, L"*** No registry value found: " + kKey + L"\\Nothing, default value: false"},
      {kKey, L"Nothing", L"FALSE", false, L"*** No registry value found: " + kKey + L"\\Nothing, default value: false"},
  };
  for (const Case& c : cases) {
    // A misspelt comparison and a missing type go unnoticed while the default is given.
    Attributes a{c.fieldname, L"", L"", L"no_such_comparison",
                 std::wstring(L"defaultvalue=\"") + c.default_value + L"\""};
    EXPECT_EQ(c.expected, Evaluate(a, c.path)) << WideToAnsi(RegistryXml(a, c.path));
    std::vector<std::wstring> lines = TakeLog();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(c.line, lines.back());
  }
}

TEST_F(RegistryCheckTest, ValueComparisons) {
  struct Case {
    Attributes attributes;
    bool expected;
  } cases[] = {
      {{L"Five", L"REG_DWORD", L"5", L"match"}, true},
      {{L"Five", L"REG_DWORD", L"4", L"match"}, false},
      {{L"Five", L"REG_DWORD", L"5", L"version_le"}, true},
      {{L"Five", L"REG_DWORD", L"-1", L"version_lt"}, true},  // -1 is 4294967295
      {{L"Five", L"REG_DWORD", L"-1", L"version"}, false},
      {{L"Five", L"REG_DWORD", L"5", L"version_patch"}, true},
      {{L"Five", L"REG_DWORD", L"6", L"version_ge"}, false},
      {{L"Five", L"REG_DWORD", L"5", L"version_eq"}, true},
      {{L"Five", L"REG_DWORD", L"4", L"version_gt"}, true},
      {{L"Five", L"REG_DWORD", L"5", L"version_gt"}, false},
      {{L"Five", L"REG_DWORD", L" +5", L"match"}, true},
      {{L"Version", L"REG_SZ", L"1.2.3", L"match"}, true},
      {{L"Version", L"REG_SZ", L"1.2.3.0", L"match"}, false},
      {{L"Version", L"REG_SZ", L"1.10", L"version"}, false},
      {{L"Version", L"REG_SZ", L"1.2", L"contains"}, true},
      {{L"Version", L"REG_SZ", L"2.3.4", L"contains"}, false},
      {{L"Version", L"REG_SZ", L"", L"contains"}, true},
      {{L"Version", L"REG_SZ", L"1.2.3.0", L"version_eq"}, true},
      {{L"Version", L"REG_SZ", L"1.2.3", L"version_patch"}, true},
      {{L"Version", L"REG_SZ", L"1.3", L"version_lt"}, true},
      {{L"Version", L"REG_SZ", L"1.2.3", L"version_le"}, true},
      {{L"Version", L"REG_SZ", L"1.2", L"version_gt"}, true},
      {{L"Version", L"REG_SZ", L"1.2.4", L"version_ge"}, false},
      {{L"", L"REG_SZ", L"default", L"match"}, true},         // the key's default value
      {{L"Expand", L"REG_SZ", L"%PATH", L"contains"}, true},  // REG_EXPAND_SZ read unexpanded
      {{L"List", L"REG_MULTI_SZ", L"a,b", L"match"}, true},
      {{L"List", L"REG_MULTI_SZ", L"b,a", L"match"}, false},
      {{L"List", L"REG_MULTI_SZ", L"a", L"match"}, false},
      {{L"List", L"REG_MULTI_SZ", L"b", L"contains"}, true},
      {{L"List", L"REG_MULTI_SZ", L"b,a", L"contains"}, true},
      {{L"List", L"REG_MULTI_SZ", L"a,c", L"contains"}, false},
      {{L"List", L"REG_MULTI_SZ", L"a, b", L"contains"}, false},  // items are not trimmed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Evaluate(c.attributes)) << WideToAnsi(RegistryXml(c.attributes));
  }
  // An unset reference would expand to empty text; the stored one stays as it is.
  WriteText(HKEY_CURRENT_USER, 0, L"Expand", REG_EXPAND_SZ, L"%CORVANE_UNSET%");
  EXPECT_FALSE(Evaluate({L"Expand", L"REG_SZ", L"", L"match"}));
}

TEST_F(RegistryCheckTest, ValueComparisonsLog) {
  Evaluate({L"Five", L"REG_DWORD", L"-1", L"version_lt"});
  Evaluate({L"Version", L"REG_SZ", L"1.2", L"contains"});
  Evaluate({L"List", L"REG_MULTI_SZ", L"a", L"contains"});
  // A REG_DWORD check also logs its check value after conversion, so -1 appears as 4294967295; the
  // text and list checks log no such line. For a list the number of strings is logged in place of
  // the items.
  EXPECT_EQ((std::vector<std::wstring>{
                L"Loaded 'registry' installed check 'HKEY_CURRENT_USER\\" + kKey + L"\\Five'",
                L"Checking whether registry value '" + kKey + L"\\Five' exists",
                L"Registry value: 5",
                L"Check value: 4294967295",
                L"Loaded 'registry' installed check 'HKEY_CURRENT_USER\\" + kKey + L"\\Version'",
                L"Checking whether registry value '" + kKey + L"\\Version' exists",
                L"Registry value: 1.2.3",
                L"Loaded 'registry' installed check 'HKEY_CURRENT_USER\\" + kKey + L"\\List'",
                L"Checking whether registry value '" + kKey + L"\\List' exists",
                L"Registry value: 2 string(s)",
            }),
            TakeLog());
}

TEST_F(RegistryCheckTest, AttributesAreExpandedOnEveryEvaluation) {
  // The variable is not set yet, so loading has to keep the reference as text. A directory check
  // differs here: it expands its path once at load.
  shared_any<InstalledCheck> check = LoadCheck(RegistryXml({L"%CORVANE_CHECK_NAME%", L"REG_DWORD", L"5", L"match"}));
  SetEnvironmentVariableW(L"CORVANE_CHECK_NAME", L"Five");
  EXPECT_TRUE(check->IsInstalled());
  SetEnvironmentVariableW(L"CORVANE_CHECK_NAME", L"Nothing");
  EXPECT_FALSE(check->IsInstalled());  // now a missing value: the default
  DWORD six = 6;
  // Changes the value while the check's name points to another one, so the next evaluation has to
  // read the registry again to see 6.
  Write(HKEY_CURRENT_USER, 0, L"Five", REG_DWORD, &six, sizeof six);
  SetEnvironmentVariableW(L"CORVANE_CHECK_NAME", L"Five");
  // The check wants 5 and the value is now 6; a result or value kept from the first evaluation
  // would give true.
  EXPECT_FALSE(check->IsInstalled());  // nothing cached
}

TEST_F(RegistryCheckTest, Errors) {
  const std::wstring five = kKey + L"\\Five";
  struct Case {
    Attributes attributes;
    std::wstring message;
  } cases[] = {
      {{L"Five", L"", L"5", L"match"}, L"Missing registry type for " + five},
      {{L"Five", L"REG_BINARY", L"5", L"match"}, L"Unsupported registry type: REG_BINARY"},
      {{L"Five", L"reg_dword", L"5", L"match"}, L"Unsupported registry type: reg_dword"},
      {{L"Five", L"REG_DWORD", L"", L"match"}, L"Missing fieldvalue number for " + five},
      {{L"Five", L"REG_DWORD", L"five", L"match"}, L"Invalid number: five"},
      {{L"Five", L"REG_DWORD", L"5", L"contains"}, L"Invalid comparison type: contains"},
      {{L"Five", L"REG_DWORD", L"5", L"Match"}, L"Invalid comparison type: Match"},
      {{L"Version", L"REG_SZ", L"1.2", L"version_equal"}, L"Invalid comparison type: version_equal"},
      {{L"Version", L"REG_SZ", L"1.x", L"version"}, L"Invalid version format: 1.x"},
      {{L"List", L"REG_MULTI_SZ", L"a", L"version"}, L"Invalid comparison type for REG_MULTI_SZ: version"},
      {{L"Five", L"REG_DWORD", L"5", L"match", L"wowoption=\"WOW64\""}, L"Invalid WOW option 'WOW64'"},
      {{L"Nothing", L"REG_DWORD", L"5", L"match", L"defaultvalue=\"yes\""}, L"Invalid boolean value: yes"},
      // The stored kind must suit the reader.
      {{L"Version", L"REG_DWORD", L"5", L"match"},
       L"Error quering 'HKEY_CURRENT_USER\\" + kKey + L"\\Version', unexpected type"},
  };
  for (const Case& c : cases) {
    std::wstring message = ErrorOf([&] { Evaluate(c.attributes); });
    EXPECT_TRUE(StartsWith(message, c.message)) << WideToAnsi(message) << "\n" << WideToAnsi(RegistryXml(c.attributes));
  }
  for (const wchar_t* root : {L"", L"HKCU"}) {
    shared_any<InstalledCheck> check =
        LoadCheck(std::wstring(L"<installedcheck type=\"check_registry_value\" rootkey=\"") + root +
                  L"\" path=\"Software\" comparison=\"key_exists\"/>");
    EXPECT_EQ(std::wstring(L"Unknown HKEY: ") + root, ErrorOf([&] { check->IsInstalled(); }));
  }
}

TEST_F(RegistryCheckTest, WowOptionSelectsTheView) {
  WriteText(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, L"View", REG_SZ, L"64");
  WriteText(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"View", REG_SZ, L"32");
  auto check = [](const wchar_t* option, const wchar_t* wanted) {
    return LoadCheck(L"<installedcheck type=\"check_registry_value\" rootkey=\"HKEY_LOCAL_MACHINE\" path=\"" + kKey +
                     L"\" fieldname=\"View\" fieldtype=\"REG_SZ\" comparison=\"match\" fieldvalue=\"" + wanted +
                     L"\" wowoption=\"" + option + L"\"/>");
  };
  struct Case {
    const wchar_t* option;
    const wchar_t* value;  // the view's value
    const wchar_t* line;   // the view's log line, if any
  } cases[] = {
      {L"WOW64_64", L"64", L"Opening 64-bit registry view (KEY_WOW64_64KEY)"},
      {L"wow64_64", L"64", L"Opening 64-bit registry view (KEY_WOW64_64KEY)"},
      {L"WOW64_32", L"32", L"Opening 32-bit registry view (KEY_WOW64_32KEY)"},
      {L"None", L"32", nullptr},  // this 32-bit process's own view
      {L"", L"32", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(check(c.option, c.value)->IsInstalled()) << WideToAnsi(c.option);
    std::vector<std::wstring> lines = TakeLog();
    ASSERT_EQ(c.line ? 4u : 3u, lines.size()) << Lines(lines);
    EXPECT_EQ(L"Checking whether registry value '" + kKey + L"\\View' exists", lines[1]);
    if (c.line) {
      EXPECT_EQ(c.line, lines[2]);
    }
  }
  // Only one view holds the key.
  DeleteTestKey(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
  EXPECT_TRUE(LoadCheck(L"<installedcheck type=\"check_registry_value\" rootkey=\"HKEY_LOCAL_MACHINE\" path=\"" + kKey +
                        L"\" comparison=\"exists\" wowoption=\"WOW64_64\"/>")
                  ->IsInstalled());
  EXPECT_FALSE(LoadCheck(L"<installedcheck type=\"check_registry_value\" rootkey=\"HKEY_LOCAL_MACHINE\" path=\"" +
                         kKey + L"\" comparison=\"exists\" wowoption=\"WOW64_32\"/>")
                   ->IsInstalled());
}
