/*
 * Turns GUIDs into text and back through the OLE calls; both readers share one parser, so they
 * accept the same spellings.
 */
#include "platform/guid.h"

#include <objbase.h>

#include "platform/error.h"
#include "platform/text.h"

namespace {

HRESULT ParseGuid(const std::wstring& text, GUID* guid) {
  std::wstring braced = text;
  // Empty text goes to the parser unchanged instead of becoming "{}".
  if (!braced.empty()) {
    if (!StartsWith(braced, L"{")) braced = Concat({"{", braced});
    if (!EndsWith(braced, L"}")) braced += L"}";
  }
  *guid = GUID();
  return IIDFromString(braced.c_str(), guid);
}

}  // namespace

std::wstring GuidToString(const GUID& guid) {
  // 38 characters plus the terminating null; StringFromGUID2 returns 0 if they do not fit.
  wchar_t buffer[39] = {};
  if (StringFromGUID2(guid, buffer, 39) == 0) ThrowLastError({"::StringFromCLSID"});
  return buffer;
}

std::wstring NewGuidString() {
  GUID guid;
  HRESULT result = CoCreateGuid(&guid);
  if (FAILED(result)) ThrowError(FormatErrorText(result, L"::CoCreateGuid"));
  return GuidToString(guid);
}

GUID GuidFromString(const std::wstring& text) {
  GUID guid;
  HRESULT result = ParseGuid(text, &guid);
  if (FAILED(result)) ThrowError(FormatErrorText(result, L"Error in ::IIDFromString"));
  return guid;
}

bool IsGuidString(const std::wstring& text) {
  GUID guid;
  HRESULT result = ParseGuid(text, &guid);
  // Only these two codes mean malformed text; other failures still throw, so false is not mistaken
  // for them.
  if (result == CO_E_IIDSTRING || result == E_INVALIDARG) return false;
  if (FAILED(result)) ThrowError(FormatErrorText(result, L"Error in ::IIDFromString"));
  return result == S_OK;
}
