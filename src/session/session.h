// Process-wide session state: the install sequence, the run's cab folders, the GUID
// made at start, the chosen language, and the argument maps.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/created_paths.h"

// The enumerations that hold numbers from outside have a fixed type, so that any number
// of it is a value (reported as unsupported) and not undefined behaviour.
enum InstallSequence : int32_t { SequenceInstall = 0, SequenceUninstall = 1 };

class InstallerSession {
 public:
  InstallerSession();

  std::wstring temp_cab_path;
  std::wstring guid;
  int32_t language_id = 0;
  std::wstring language;
  std::wstring cab_path;
  std::map<std::wstring, std::wstring> component_args;
  std::map<std::wstring, std::wstring> control_values;
  InstallSequence sequence = SequenceInstall;
  // What the run made on disk for its cab folders (the run's own folder, extracted files
  // and folders), so that clean-up removes that and only that.
  CreatedPaths created_paths;

  // The run's own temporary folder (the temporary directory joined with the GUID),
  // created when asked for and missing (at first, and again after a clean-up deleted
  // it), unless no_create is set; empty when never made.
  std::wstring GetCabPath(bool no_create);
};

std::wstring SequenceName(int sequence);
