/*
 * Holds what the concrete checks share: parsing of the default result, the names of the version
 * comparisons, and the factory that turns a type into a check still to be loaded. The version
 * helpers work as a pair, one screening the name and the other applying it to an order the check
 * has computed.
 */
#include "config/installed_check.h"

#include <memory>

#include "config/installed_check_directory.h"
#include "config/installed_check_file.h"
#include "config/installed_check_product.h"
#include "config/installed_check_registry.h"
#include "platform/error.h"
#include "platform/text.h"
#include "session/variables.h"

bool InstalledCheck::DefaultValue(const std::wstring& raw_default) {
  return ParseBool(ExpandAllVariables(raw_default), false);
}

const wchar_t* InstalledCheck::BoolText(bool value) { return value ? L"true" : L"false"; }

bool InstalledCheck::IsVersionComparison(const std::wstring& comparison, bool with_patch) {
  return comparison == L"version" || comparison == L"version_eq" || comparison == L"version_lt" ||
         comparison == L"version_le" || comparison == L"version_gt" || comparison == L"version_ge" ||
         (with_patch && comparison == L"version_patch");
}

// Call only with a screened name, since an unknown one would reach the last return and act as
// "version_ge". For found 1.2 and wanted 1.3 the order is -1, so just "version_lt" and
// "version_le" hold.
bool InstalledCheck::VersionOrderHolds(const std::wstring& comparison, int order) {
  if (comparison == L"version_eq") return order == 0;
  if (comparison == L"version_lt") return order < 0;
  if (comparison == L"version_le") return order <= 0;
  if (comparison == L"version_gt") return order > 0;
  return order >= 0;  // "version", "version_ge", "version_patch"
}

shared_any<InstalledCheck> CreateInstalledCheck(const std::wstring& type) {
  if (type == L"check_registry_value") return MakeAs<InstalledCheck, InstalledCheckRegistry>();
  if (type == L"check_file") return MakeAs<InstalledCheck, InstalledCheckFile>();
  if (type == L"check_directory") return MakeAs<InstalledCheck, InstalledCheckDirectory>();
  if (type == L"check_product") return MakeAs<InstalledCheck, InstalledCheckProduct>();
  ThrowError({"Invalid installed check type '", type, "'"});
}
