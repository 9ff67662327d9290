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

  // The run's own temporary folder, created when asked for and missing (at first, and
  // again after a clean-up deleted it, under the same name when it can), unless no_create
  // is set; empty when never made. A new folder named after the GUID (or, when something
  // of that name is there, a new GUID), with this run's marker: elevated
  // (created_paths.admins_only) in the system's temporary folder (%SystemRoot%\Temp)
  // with AdminsOnlySecurity, as the user's own temporary folder cannot be kept from the
  // user (who may rename it and put another in its place); otherwise in the user's
  // temporary folder. Made the first time, it first removes the folders there that killed
  // runs left. "Created temporary folder: <path>" in the log.
  std::wstring GetCabPath(bool no_create);
};

// "install" or "uninstall"; any other number throws as ThrowUnsupportedSequence does.
std::wstring SequenceName(int sequence);
// Throws "Unsupported install sequence: <n>.", the one error for a sequence that is
// neither install nor uninstall.
[[noreturn]] void ThrowUnsupportedSequence(int sequence);

// "Removed a killed run's folder: <folder>", for a folder CreatedPaths took for a leftover.
void LogRemovedLeftover(const std::wstring& folder);
