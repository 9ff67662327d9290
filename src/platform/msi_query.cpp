/*
 * Asks the Windows Installer service about installed products through msi.dll functions that are
 * looked up at run time. Products pass through as GUIDs and are turned into braced text, or back,
 * at each msi.dll call. The two enumerations count an index up from zero until the service reports
 * no more items, and the installed check is a search through the first of them. Any unexpected
 * result leaves by exception, so a caller gets no partial list.
 */
#include "platform/msi_query.h"

#include <msi.h>

#include <cstring>

#include "platform/dll_function.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Product and upgrade codes travel as 38 characters with braces.
const DWORD kGuidTextSize = 39;

// The msi.dll functions return their error rather than setting the last error, so the result has
// to be handed in here.
[[noreturn]] void ThrowMsiError(UINT result, const std::wstring& context) {
  ThrowError(FormatErrorText(HResultFromWin32(static_cast<int32_t>(result)), context));
}

// msi.dll is loaded from the system folder the first time a query needs it: most runs
// never ask, and a static import would load it and its dependencies at every start.
struct MsiApi {
  // decltype takes the prototype and calling convention from msi.h without creating a link-time
  // reference to msi.dll.
  DllFunction<decltype(MsiEnumProductsW)> enum_products{L"msi.dll", "MsiEnumProductsW"};
  DllFunction<decltype(MsiEnumRelatedProductsW)> enum_related{L"msi.dll", "MsiEnumRelatedProductsW"};
  DllFunction<decltype(MsiGetProductInfoW)> product_info{L"msi.dll", "MsiGetProductInfoW"};
};

const MsiApi& Msi() { return LoadedOnce<MsiApi>(); }

}  // namespace

std::vector<GUID> EnumerateProducts() {
  std::vector<GUID> products;
  for (DWORD index = 0;; ++index) {
    // Room for 38 characters and the terminating null, which the function writes without being
    // told a size.
    wchar_t code[kGuidTextSize] = {};
    UINT result = Msi().enum_products.Require(L"msi.dll MsiEnumProductsW")(index, code);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) ThrowMsiError(result, L"MsiEnumProducts");
    products.push_back(GuidFromString(code));
  }
  return products;
}

bool IsProductInstalled(const GUID& product_code) {
  for (const GUID& product : EnumerateProducts()) {
    // A GUID is 16 bytes without padding, so comparing the bytes compares the values.
    if (std::memcmp(&product, &product_code, sizeof(GUID)) == 0) return true;
  }
  return false;
}

std::vector<GUID> GetRelatedProducts(const GUID& upgrade_code) {
  std::wstring upgrade_text = GuidToString(upgrade_code);
  std::vector<GUID> products;
  for (DWORD index = 0;; ++index) {
    wchar_t code[kGuidTextSize] = {};
    // The service takes the upgrade code as text; the 0 is a reserved parameter.
    UINT result = Msi().enum_related.Require(L"msi.dll MsiEnumRelatedProductsW")(upgrade_text.c_str(), 0, index, code);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) ThrowMsiError(result, Concat({"MsiEnumRelatedProducts (", upgrade_text, ")"}));
    products.push_back(GuidFromString(code));
  }
  return products;
}

std::wstring GetProductInfo(const GUID& product_code, const std::wstring& property) {
  std::wstring product_text = GuidToString(product_code);
  std::wstring context = Concat({"MsiGetProductInfo (", product_text, ", ", property, ")"});
  const auto product_info = Msi().product_info.Require(L"msi.dll MsiGetProductInfoW");
  DWORD length = 0;
  // The first call has no buffer and only asks for the length, which leaves out the terminating
  // null.
  UINT result = product_info(product_text.c_str(), property.c_str(), nullptr, &length);
  if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) ThrowMsiError(result, context);
  if (length == 0) return std::wstring();
  // For a value of 5 characters the buffer holds 6, copied goes in as 6 and comes back as 5, and
  // the resize drops the null.
  std::wstring value(length + 1, L'\0');
  DWORD copied = length + 1;
  result = product_info(product_text.c_str(), property.c_str(), &value[0], &copied);
  // A value that grew between the two calls no longer fits and throws here instead of coming back
  // cut short.
  if (result != ERROR_SUCCESS) ThrowMsiError(result, context);
  value.resize(copied);
  return value;
}

std::wstring QuotedPackageOrProduct(const std::wstring& text) {
  if (IsGuidString(text)) return Concat({"\"", text, "\""});
  return Concat({"\"", CombinePath(GetCurrentDirectoryPath(), text), "\""});
}
