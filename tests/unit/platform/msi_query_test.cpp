/*
 * Checks the MSI queries against two real packages, which msiexec installs before the fixture's
 * first test and removes after its last. The fixture's tests share that installed state and only
 * read it, so their order does not matter. They look up codes the packages carry and one that none
 * carries, which must give an absence or an error. The quoting test at the end uses no fixture and
 * no installed product, but moves the process's current directory while it runs.
 */
#include "platform/msi_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

#include "test_support.h"

namespace {

// The packages of tests/fixtures/msi.cmake: two products sharing one upgrade code.
const wchar_t kUpgradeCode[] = L"{C0A7A11E-5EED-4D1B-9A3C-00000000AA00}";
// The name serves twice: it is the base name of the .msi file and the ProductName the installed
// package must report.
struct Package {
  const wchar_t* name;
  const wchar_t* code;
  const wchar_t* version;
};
const Package kPackages[] = {
    {L"CorvaneTestA", L"{C0A7A11E-5EED-4D1B-9A3C-0000000000A1}", L"1.2.3"},
    {L"CorvaneTestB", L"{C0A7A11E-5EED-4D1B-9A3C-0000000000B1}", L"2.0.1"},
};
// Carried by no package.
const wchar_t kUnknownCode[] = L"{C0A7A11E-5EED-4D1B-9A3C-00000000FFFF}";

std::wstring PackagePath(const Package& package) {
  return TestDataPath(std::wstring(L"msi/") + package.name + L".msi");
}

// The exit code is dropped because msiexec fails when the product is not installed; callers check
// IsProductInstalled afterwards instead.
void Uninstall(const Package& package) { RunAndWait(std::wstring(L"msiexec /x ") + package.code + L" /qn"); }

bool Contains(const std::vector<GUID>& list, const wchar_t* code) {
  GUID guid = GuidFromString(code);
  return std::any_of(list.begin(), list.end(), [&](const GUID& g) { return IsEqualGUID(g, guid); });
}

// Installs both packages in the prefix for the suite and removes them afterwards.
class MsiQueryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const Package& package : kPackages) {
      Uninstall(package);  // left over by an interrupted run
      // A fatal failure leaves the function here, so nothing is installed over a leftover.
      ASSERT_FALSE(IsProductInstalled(GuidFromString(package.code)));
    }
    for (const Package& package : kPackages) {
      // Only 0 passes, so an install that succeeds but asks for a reboot (3010) fails the suite
      // too.
      ASSERT_EQ(0u, RunAndWait(L"msiexec /i \"" + PackagePath(package) + L"\" /qn")) << WideToAnsi(package.name);
    }
  }
  static void TearDownTestSuite() {
    for (const Package& package : kPackages) {
      Uninstall(package);
      // EXPECT rather than ASSERT, so that the second package is removed even when the first one
      // stays.
      EXPECT_FALSE(IsProductInstalled(GuidFromString(package.code)));
    }
  }
};

}  // namespace

TEST_F(MsiQueryTest, EnumeratesInstalledProducts) {
  std::vector<GUID> products = EnumerateProducts();
  for (const Package& package : kPackages) {
    EXPECT_TRUE(Contains(products, package.code)) << WideToAnsi(package.code);
    EXPECT_TRUE(IsProductInstalled(GuidFromString(package.code)));
  }
  EXPECT_FALSE(Contains(products, kUnknownCode));
  EXPECT_FALSE(IsProductInstalled(GuidFromString(kUnknownCode)));
}

TEST_F(MsiQueryTest, FindsProductsSharingAnUpgradeCode) {
  std::vector<GUID> related = GetRelatedProducts(GuidFromString(kUpgradeCode));
  // The exact count, with both codes found below, rules out duplicates and strangers in the list.
  ASSERT_EQ(2u, related.size());
  for (const Package& package : kPackages) EXPECT_TRUE(Contains(related, package.code));

  EXPECT_TRUE(GetRelatedProducts(GuidFromString(kUnknownCode)).empty());
}

TEST_F(MsiQueryTest, ReadsProductProperties) {
  for (const Package& package : kPackages) {
    GUID code = GuidFromString(package.code);
    EXPECT_EQ(package.name, GetProductInfo(code, L"ProductName"));
    EXPECT_EQ(package.version, GetProductInfo(code, L"VersionString"));
    EXPECT_EQ(L"Corvane Tests", GetProductInfo(code, L"Publisher"));
    // The packages set no help link: a property known but empty.
    EXPECT_EQ(L"", GetProductInfo(code, L"HelpLink"));
  }
}

TEST_F(MsiQueryTest, PropertyQueryFailuresNameTheProductAndProperty) {
  // The prefixes are Win32 errors written as HRESULTs: 1608 is 0x648, which gives 0x80070648.
  struct Case {
    const wchar_t* code;
    const wchar_t* property;
    const wchar_t* prefix;
  } cases[] = {
      // 1608: the product lacks the property.
      {kPackages[0].code, L"CorvaneNoSuchProperty", L"0x80070648 - MsiGetProductInfo ("},
      // 1605: the product is not installed.
      {kUnknownCode, L"ProductName", L"0x80070645 - MsiGetProductInfo ("},
  };
  for (const Case& c : cases) {
    std::wstring text = ErrorOf([&] { GetProductInfo(GuidFromString(c.code), c.property); });
    std::wstring expected = std::wstring(c.prefix) + c.code + L", " + c.property + L"): ";
    // Only the start is compared, because the text after the colon is not pinned here.
    EXPECT_TRUE(StartsWith(text, expected)) << WideToAnsi(text);
  }
}

TEST(QuotedPackageOrProduct, QuotesCodesAndAbsolutePaths) {
  wchar_t previous[MAX_PATH];
  ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH, previous));
  // The current directory belongs to the whole process. The relative names below resolve against
  // it, and the last line puts the old one back.
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\windows"));
  struct Case {
    const wchar_t* text;
    const wchar_t* quoted;
  } cases[] = {
      {L"{C0A7A11E-5EED-4D1B-9A3C-0000000000A1}", L"\"{C0A7A11E-5EED-4D1B-9A3C-0000000000A1}\""},
      {L"C0A7A11E-5EED-4D1B-9A3C-0000000000A1", L"\"C0A7A11E-5EED-4D1B-9A3C-0000000000A1\""},
      {L"setup.msi", L"\"C:\\windows\\setup.msi\""},
      {L"sub\\..\\setup.msi", L"\"C:\\windows\\setup.msi\""},
      {L"D:\\packages\\setup.msi", L"\"D:\\packages\\setup.msi\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.quoted, QuotedPackageOrProduct(c.text)) << WideToAnsi(c.text);
  SetCurrentDirectoryW(previous);
}
