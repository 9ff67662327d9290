#include "config/installed_check_product.h"

#include <vector>

#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/msi_query.h"
#include "session/log.h"
#include "session/variables.h"

namespace {

// How a passed version comparison is logged after "Check value '<value>".
const wchar_t* VersionLogEnding(const std::wstring& comparison) {
  // Called only for a comparison that IsVersionComparison accepted and that passed, so the last
  // return stands for plain "version".
  if (comparison == L"version_eq") return L"' version equals.";
  if (comparison == L"version_lt") return L"' version lesser match.";
  if (comparison == L"version_le") return L"' version lesser or equal match.";
  if (comparison == L"version_gt") return L"' version greater match.";
  if (comparison == L"version_ge") return L"' version greater or equal match.";
  return L"' version match.";
}

}  // namespace

void InstalledCheckProduct::Load(const TiXmlElement* element) {
  ReadAttribute(element, "id_type", id_type);
  ReadAttribute(element, "id", id);
  ReadAttribute(element, "propertyname", propertyname);
  ReadAttribute(element, "comparison", comparison);
  ReadAttribute(element, "propertyvalue", propertyvalue);
  ReadAttribute(element, "defaultvalue", defaultvalue);
  LogLine({"Loaded 'product' installed check '", ExpandAllVariables(id), "'"});
}

bool InstalledCheckProduct::IsInstalled() const {
  const std::wstring code = ExpandAllVariables(id);
  const GUID guid = GuidFromString(code);
  const std::wstring kind = ExpandAllVariables(id_type);
  std::vector<GUID> products;
  if (kind == L"productcode") {
    if (IsProductInstalled(guid)) {
      products.push_back(guid);
      LogLine({"Product '", GetProductInfo(guid, L"ProductName"), "', id=", code,
               ", version=", GetProductInfo(guid, L"VersionString"), " is installed"});
    } else {
      LogLine({"Product id=", code, " is not installed."});
    }
  } else if (kind == L"upgradecode") {
    products = GetRelatedProducts(guid);
    for (const GUID& product : products) {
      LogLine({"Product '", GetProductInfo(product, L"ProductName"), "', id=", GuidToString(product),
               ", upgradecode=", code, ", version=", GetProductInfo(product, L"VersionString"), " found"});
    }
  } else {
    ThrowError({"Invalid id_type: ", kind});
  }

  if (comparison == L"exists") return !products.empty();
  if (products.empty()) {
    const bool result = DefaultValue(defaultvalue);
    LogLine({"Product id=", code, " not found, returning default value: ", (result ? L"True" : L"False")});
    return result;
  }

  const std::wstring property = ExpandAllVariables(propertyname);
  const std::wstring wanted = ExpandAllVariables(propertyvalue);
  for (const GUID& product : products) {
    const std::wstring value = GetProductInfo(product, property);
    LogLine({"Product '", GetProductInfo(product, L"ProductName"), "', ", property, "='", value, "'"});
    if (comparison == L"match") {
      if (value != wanted) {
        LogLine({"Check value '", wanted, "' doesn't match."});
        return false;
      }
    } else if (comparison == L"contains") {
      if (value == wanted) {
        LogLine({"Check value '", wanted, "' found."});
        return true;
      }
    } else if (IsVersionComparison(comparison, false)) {
      if (VersionOrderHolds(comparison, CompareVersions(value, wanted))) {
        LogLine({"Check value '", wanted, VersionLogEnding(comparison)});
        return true;
      }
    } else {
      ThrowError({"Invalid comparison: ", comparison});
    }
  }
  // Every product matched for "match"; none passed for the others.
  return comparison == L"match";
}
