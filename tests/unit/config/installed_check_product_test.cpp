// Product checks against real products: the two packages of
// tests/fixtures/installed_checks.cmake, which share an upgrade code, are installed with
// msiexec for the suite and removed at its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/installed_check.h"
#include "installed_check_support.h"
#include "platform/files.h"
#include "platform/msi_query.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

const wchar_t kUpgradeCode[] = L"{C0A7A11E-5EED-4D1B-9A3C-00000000CC00}";
const wchar_t kCodeA[] = L"{C0A7A11E-5EED-4D1B-9A3C-0000000000C1}";  // CorvaneCheckA 1.5.0
const wchar_t kCodeB[] = L"{C0A7A11E-5EED-4D1B-9A3C-0000000000C2}";  // CorvaneCheckB 2.1.0
// Neither package carries this code, so the cases pass it both as a product code and as an upgrade
// code to reach the path where nothing is found.
const wchar_t kUnknownCode[] = L"{C0A7A11E-5EED-4D1B-9A3C-0000000000CF}";
// Element 0 is the package's file name without extension, used to build the path for /i; element 1
// is the product code that /x takes.
const wchar_t* const kPackages[][2] = {{L"CorvaneCheckA", kCodeA}, {L"CorvaneCheckB", kCodeB}};

// Another install in the same prefix holds the installer's lock (1618) for a while.
uint32_t RunMsiexec(const std::wstring& arguments) {
  uint32_t code = 0;
  // Makes at most 30 attempts with a second's pause after a busy one, so a lock that stays held
  // costs about half a minute of waiting. The last 1618 is then returned like any other exit code,
  // and the caller has to notice it.
  for (int attempt = 0; attempt < 30; ++attempt) {
    code = RunAndWait(L"msiexec " + arguments + L" /qn");
    if (code != ERROR_INSTALL_ALREADY_RUNNING) break;
    Sleep(1000);
  }
  return code;
}

// The cases fill this by position and the fields share one type, so reordering them would still
// compile but move values into the wrong attributes. Fields left off the end are written as empty
// attributes, not omitted from the XML.
struct Attributes {
  const wchar_t* id_type;
  const wchar_t* id;
  const wchar_t* comparison;
  const wchar_t* propertyname = L"";
  const wchar_t* propertyvalue = L"";
  const wchar_t* defaultvalue = L"";
};

// Values are pasted in without XML escaping, so a case must not contain quotes, ampersands or
// angle brackets.
std::wstring ProductXml(const Attributes& a) {
  return std::wstring(L"<installedcheck type=\"check_product\" id_type=\"") + a.id_type + L"\" id=\"" + a.id +
         L"\" comparison=\"" + a.comparison + L"\" propertyname=\"" + a.propertyname + L"\" propertyvalue=\"" +
         a.propertyvalue + L"\" defaultvalue=\"" + a.defaultvalue + L"\"/>";
}

// The tests share one installation for the whole suite, so a test here must not install, remove or
// change either product.
class ProductCheckTest : public LoggedTest {
 protected:
  static void SetUpTestSuite() {
    // The exit code is ignored because msiexec reports an error when the product is not installed,
    // which is the normal state here.
    for (const auto& package : kPackages) RunMsiexec(std::wstring(L"/x ") + package[1]);  // an interrupted run's
    for (const auto& package : kPackages) {
      const std::wstring path = TestDataPath(std::wstring(L"installed_checks/") + package[0] + L".msi");
      // Exit code 0 is required, so even a success that asks for a restart (3010) fails the suite.
      // ASSERT also leaves this function at once, so a failure of the first package means the
      // second is not installed.
      ASSERT_EQ(0u, RunMsiexec(L"/i \"" + path + L"\"")) << WideToAnsi(path);
    }
  }
  static void TearDownTestSuite() {
    for (const auto& package : kPackages) {
      RunMsiexec(std::wstring(L"/x ") + package[1]);
      // Judges the removal by whether the product is still registered, since the exit code of /x
      // is dropped. EXPECT lets the loop go on to the second package when the first one stays
      // behind.
      EXPECT_FALSE(IsProductInstalled(GuidFromString(package[1])));
    }
  }
  void TearDown() override {
    // Errors sets this variable for the whole process; without the reset it would still be there
    // for later tests.
    SetEnvironmentVariableW(L"CORVANE_CHECK_COMPARISON", nullptr);
    LoggedTest::TearDown();
  }
  // Loads a new check for each call, so its load line comes first in the log. An exception from
  // loading or from evaluating passes through to ErrorOf in the same way.
  bool Evaluate(const Attributes& a) { return LoadCheck(ProductXml(a))->IsInstalled(); }
};

}  // namespace

TEST_F(ProductCheckTest, Comparisons) {
  struct Case {
    Attributes attributes;
    bool expected;
  } cases[] = {
      {{L"productcode", kCodeA, L"exists", L"", L"", L"false"}, true},
      {{L"productcode", L"C0A7A11E-5EED-4D1B-9A3C-0000000000C1", L"exists"}, true},  // braces optional
      {{L"productcode", kUnknownCode, L"exists", L"", L"", L"true"}, false},         // never the default
      {{L"upgradecode", kUpgradeCode, L"exists"}, true},
      {{L"upgradecode", kUnknownCode, L"exists"}, false},
      {{L"upgradecode", kCodeA, L"exists"}, false},  // a product code is no upgrade code
      {{L"productcode", kCodeA, L"match", L"VersionString", L"1.5.0"}, true},
      {{L"productcode", kCodeA, L"match", L"VersionString", L"1.5"}, false},
      // Two related products: match needs both, contains one of them.
      {{L"upgradecode", kUpgradeCode, L"match", L"Publisher", L"Corvane Tests"}, true},
      {{L"upgradecode", kUpgradeCode, L"match", L"VersionString", L"1.5.0"}, false},
      {{L"upgradecode", kUpgradeCode, L"contains", L"VersionString", L"2.1.0"}, true},
      {{L"upgradecode", kUpgradeCode, L"contains", L"VersionString", L"2.1"}, false},  // equality, not substring
      {{L"upgradecode", kUpgradeCode, L"version", L"VersionString", L"2.0"}, true},
      {{L"upgradecode", kUpgradeCode, L"version", L"VersionString", L"2.2"}, false},
      {{L"upgradecode", kUpgradeCode, L"version_eq", L"VersionString", L"1.5"}, true},
      {{L"upgradecode", kUpgradeCode, L"version_lt", L"VersionString", L"1.5"}, false},
      {{L"upgradecode", kUpgradeCode, L"version_le", L"VersionString", L"1.5"}, true},
      {{L"upgradecode", kUpgradeCode, L"version_gt", L"VersionString", L"2.1"}, false},
      {{L"upgradecode", kUpgradeCode, L"version_ge", L"VersionString", L"2.1"}, true},
      // Nothing found: the default, even for a comparison that would fail.
      {{L"productcode", kUnknownCode, L"match", L"VersionString", L"1.0", L"True"}, true},
      {{L"upgradecode", kUnknownCode, L"no_such_comparison", L"VersionString", L"1.0"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Evaluate(c.attributes)) << WideToAnsi(ProductXml(c.attributes));
  }
}

TEST_F(ProductCheckTest, LogsProductsAndTheDeciding) {
  const std::wstring a = GuidToString(GuidFromString(kCodeA));
  const std::wstring b = GuidToString(GuidFromString(kCodeB));
  const std::wstring upgrade = kUpgradeCode;
  Evaluate({L"productcode", kCodeA, L"exists"});
  Evaluate({L"productcode", kUnknownCode, L"version", L"VersionString", L"1", L"TRUE"});
  EXPECT_EQ((std::vector<std::wstring>{
                L"Loaded 'product' installed check '" + std::wstring(kCodeA) + L"'",
                L"Product 'CorvaneCheckA', id=" + std::wstring(kCodeA) + L", version=1.5.0 is installed",
                L"Loaded 'product' installed check '" + std::wstring(kUnknownCode) + L"'",
                L"Product id=" + std::wstring(kUnknownCode) + L" is not installed.",
                L"Product id=" + std::wstring(kUnknownCode) + L" not found, returning default value: True",
            }),
            TakeLog());

  // The related products come in the service's order; the property lines follow it.
  std::vector<GUID> related = GetRelatedProducts(GuidFromString(kUpgradeCode));
  ASSERT_EQ(2u, related.size());
  const bool a_first = GuidToString(related[0]) == a;
  const std::wstring found_a =
      L"Product 'CorvaneCheckA', id=" + a + L", upgradecode=" + upgrade + L", version=1.5.0 found";
  const std::wstring found_b =
      L"Product 'CorvaneCheckB', id=" + b + L", upgradecode=" + upgrade + L", version=2.1.0 found";
  const std::wstring found_first = a_first ? found_a : found_b;
  const std::wstring found_second = a_first ? found_b : found_a;
  const std::wstring loaded = L"Loaded 'product' installed check '" + upgrade + L"'";
  const std::wstring property_a = L"Product 'CorvaneCheckA', VersionString='1.5.0'";
  const std::wstring property_b = L"Product 'CorvaneCheckB', VersionString='2.1.0'";

  struct Case {
    const wchar_t* comparison;
    const wchar_t* value;
    const wchar_t* ending;  // the deciding line after "Check value '<value>", if any
  } cases[] = {
      {L"version", L"1.0", L"' version match."},
      {L"version_eq", L"1.5", L"' version equals."},
      {L"version_lt", L"3", L"' version lesser match."},
      {L"version_le", L"2.1", L"' version lesser or equal match."},
      {L"version_gt", L"1", L"' version greater match."},
      {L"version_ge", L"1.5", L"' version greater or equal match."},
      {L"version_ge", L"9", nullptr},
  };
  for (const Case& c : cases) {
    Evaluate({L"upgradecode", kUpgradeCode, c.comparison, L"VersionString", c.value});
    std::vector<std::wstring> lines = TakeLog();
    ASSERT_GE(lines.size(), 4u) << Lines(lines);
    EXPECT_EQ(loaded, lines[0]);
    EXPECT_EQ(found_first, lines[1]);
    EXPECT_EQ(found_second, lines[2]);
    EXPECT_EQ(a_first ? property_a : property_b, lines[3]);
    if (c.ending) {
      EXPECT_EQ(std::wstring(L"Check value '") + c.value + c.ending, lines.back()) << Lines(lines);
    } else {
      ASSERT_EQ(5u, lines.size()) << Lines(lines);  // both products' property lines, no verdict
      EXPECT_EQ(a_first ? property_b : property_a, lines[4]);
    }
  }

  Evaluate({L"upgradecode", kUpgradeCode, L"match", L"ProductName", L"CorvaneCheckA"});
  EXPECT_EQ(L"Check value 'CorvaneCheckA' doesn't match.", TakeLog().back());
  Evaluate({L"upgradecode", kUpgradeCode, L"contains", L"ProductName", L"CorvaneCheckB"});
  std::vector<std::wstring> lines = TakeLog();
  EXPECT_EQ(L"Check value 'CorvaneCheckB' found.", lines.back());
  EXPECT_EQ(L"Product 'CorvaneCheckB', ProductName='CorvaneCheckB'", lines[lines.size() - 2]);
}

TEST_F(ProductCheckTest, Errors) {
  EXPECT_EQ(L"Invalid id_type: ProductCode", ErrorOf([&] { Evaluate({L"ProductCode", kCodeA, L"exists"}); }));
  const std::wstring bad_id = ErrorOf([&] { Evaluate({L"productcode", L"not-a-guid", L"exists"}); });
  EXPECT_TRUE(StartsWith(bad_id, L"0x") && bad_id.find(L" - Error in ::IIDFromString: ") != std::wstring::npos)
      << WideToAnsi(bad_id);
  EXPECT_EQ(L"Invalid comparison: Version", ErrorOf([&] {
              Evaluate({L"productcode", kCodeA, L"Version", L"VersionString", L"1"});
            }));
  // The comparison is taken as written, never expanded.
  SetEnvironmentVariableW(L"CORVANE_CHECK_COMPARISON", L"exists");
  EXPECT_EQ(L"Invalid comparison: %CORVANE_CHECK_COMPARISON%", ErrorOf([&] {
              Evaluate({L"productcode", kCodeA, L"%CORVANE_CHECK_COMPARISON%", L"VersionString"});
            }));
  // A property the product lacks: the query's own error.
  const std::wstring expected = ErrorOf([&] { GetProductInfo(GuidFromString(kCodeA), L"CorvaneNoSuchProperty"); });
  EXPECT_NE(L"<no exception>", expected);
  EXPECT_EQ(expected, ErrorOf([&] { Evaluate({L"productcode", kCodeA, L"match", L"CorvaneNoSuchProperty", L"x"}); }));
  EXPECT_EQ(L"Invalid boolean value: maybe", ErrorOf([&] {
              Evaluate({L"productcode", kUnknownCode, L"match", L"", L"", L"maybe"});
            }));
}
