// Queries of the Windows Installer service: installed products, products sharing an
// upgrade code, and product properties. Nothing is cached: every call sees the
// machine as it is now. Failures throw the msi.dll result with the call named.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// All installed products, in the order the service enumerates them.
std::vector<GUID> EnumerateProducts();
bool IsProductInstalled(const GUID& product_code);
// Installed products carrying the upgrade code; an unknown code gives an empty list.
std::vector<GUID> GetRelatedProducts(const GUID& upgrade_code);
// A product property such as "ProductName" or "VersionString"; an unknown product
// (1605) or a property the product lacks (1608) throws.
std::wstring GetProductInfo(const GUID& product_code, const std::wstring& property);
// A product code (braces optional) as it is, or a package path made absolute against
// the current directory, between double quotes, for msiexec command lines.
std::wstring QuotedPackageOrProduct(const std::wstring& text);
