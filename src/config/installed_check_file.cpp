/*
 * Decides whether a file is present or its version passes a comparison. Load keeps the raw
 * attributes; IsInstalled expands them and tries plain existence first, then the reasons for the
 * default result, and the version last.
 */
#include "config/installed_check_file.h"

#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/files.h"
#include "session/log.h"
#include "session/variables.h"

void InstalledCheckFile::Load(const TiXmlElement* element) {
  ReadAttribute(element, "filename", filename);
  ReadAttribute(element, "fileversion", fileversion);
  ReadAttribute(element, "comparison", comparison);
  ReadAttribute(element, "defaultvalue", defaultvalue);
  LogLine({"Loaded 'file' installed check '", ExpandAllVariables(filename), "'"});
}

bool InstalledCheckFile::IsInstalled() const {
  const std::wstring file = ExpandAllVariables(filename);
  LogLine({"Checking file: ", file});
  const std::wstring kind = ExpandAllVariables(comparison);
  if (kind == L"exists") return FileExists(file);

  // Parsed before the file is looked at, so a malformed default throws even when the file is
  // there. "exists" has already returned and does not read it.
  const bool default_result = DefaultValue(defaultvalue);
  if (!FileExists(file)) {
    LogLine({"*** File not found: ", file, ", default value: ", BoolText(default_result)});
    return default_result;
  }
  if (fileversion.empty()) {
    LogLine({"*** File version not found: ", file, ", default value: ", BoolText(default_result)});
    return default_result;
  }
  const std::wstring version = GetFileVersion(file);
  LogLine({"File version: ", file, " - ", version});
  const std::wstring wanted = ExpandAllVariables(fileversion);
  // Text equality on purpose: "1.0" does not match "1.0.0.0".
  if (kind == L"match") return wanted == version;
  // The found version goes first: 2.0 against a wanted 1.5 gives 1, so "version_gt" holds.
  // "version_patch" is not accepted here and throws.
  if (IsVersionComparison(kind, false)) return VersionOrderHolds(kind, CompareVersions(version, wanted));
  ThrowError({"Invalid comparison type \"", kind, "\""});
}
