// Extraction of the cabinets embedded in a module as "RES_CAB" resources, as work
// for a worker thread. The cabinets of the configuration are "SETUP_<n>.CAB", those
// of a component "SETUP_<component key>_<n>.CAB", n = 1, 2, 3 ...; the numbered
// cabinets of one owner form one (possibly spanned) set.
//
// Guarantees:
// - Every file of the set is extracted below the resolved cab path; a cabinet whose
//   names would leave it fails the extraction (nothing is written outside).
// - The cancelled flag is polled before each file and at each progress report (at
//   most one progress interval apart); a cancel raises the cancelled message, or
//   "Cancelled by user", and leaves the files extracted whole so far in place.
// - A file that was not extracted whole is removed and logged ("Removed incomplete
//   file: <path>"); an error of the cabinet names it.
// - When the module carries a SHA-256 record (cabinet_digests.h), every file of the set
//   must be in it: a file missing there or announced with another size is refused
//   before it is written, a file whose digest differs is removed, and a recorded file
//   the cabinet does not hold fails the set; each error names the file. Without a
//   record the files are extracted unchecked, as bootstrappers packed before it were.
// - OnStatus runs on the worker thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "transfer/cabinet_digests.h"
#include "transfer/thread_component.h"

class CreatedPaths;

// The id with every letter or digit in upper case and every other character as "_".
std::wstring MakeComponentKey(const std::wstring& id);

class ExtractComponent : public ThreadComponent {
 public:
  // |module| holds the cabinet resources; null means the executable itself. |id| is
  // the component's expanded id, empty for the configuration.
  ExtractComponent(HMODULE module, const std::wstring& id);
  ~ExtractComponent() override;

  // "SETUP_" + (key + "_" when there is a key) + n + ".CAB".
  std::wstring GetCabName(unsigned n) const;
  // How many of GetCabName(1), (2) ... exist, up to the first missing one.
  unsigned GetCabCount() const;
  // The cab path (or the session's when empty), logged and created. The cab path is
  // taken as it is: whoever set it expanded the document's text already, and a folder
  // name holding "#", "%" or "[" must not be read as a reference.
  void ResolvePath();
  // Extracts the set that starts at GetCabName(1) into the resolved cab path.
  void Extract();

  const std::wstring& component_key() const { return component_key_; }
  const std::wstring& resolved_cab_path() const { return resolved_cab_path_; }

  DWORD progress_interval = 1000;
  volatile bool cancelled = false;
  std::wstring cab_path;
  std::wstring cancelled_message;
  // Where the run records the folders and files the extraction makes, for its clean-up;
  // null records nothing (the extract-only mode leaves its files to the user).
  CreatedPaths* created_paths = nullptr;

 protected:
  int32_t ExecOnThread() override;
  // One status text ("<file> - <size>" or "<path> - <n>%"), on the worker thread.
  virtual void OnStatus(const std::wstring& text) = 0;

 private:
  // A file of the record, and whether it was extracted whole.
  struct RecordedFile {
    CabinetDigest digest;
    bool verified = false;
  };

  void ThrowIfCancelled() const;
  // The record's entry for a path inside the cabinet; throws naming the file when there is none.
  RecordedFile& Recorded(const std::wstring& cabinet_path);
  // "Error extracting '<first cabinet>': " + text.
  [[noreturn]] void ThrowSetError(const std::wstring& text) const;

  std::wstring component_key_;
  std::wstring resolved_cab_path_;
  HMODULE module_;

  // The set of the running Extract: its first cabinet and, when the module has a
  // record, the set's entries by path key and whether each was extracted whole.
  std::wstring first_cabinet_;
  bool recorded_ = false;
  std::map<std::wstring, RecordedFile> digests_;

  friend struct ExtractCallbacks;
};

// The extraction that reports to a progress window. Until that window exists the
// status texts go to an optional receiver; without one they are dropped.
class ExtractCabProcessor : public ExtractComponent {
 public:
  using StatusReceiver = std::function<void(const std::wstring& text)>;

  ExtractCabProcessor(HMODULE module, const std::wstring& id, StatusReceiver receiver = StatusReceiver());
  ~ExtractCabProcessor() override;

 protected:
  void OnStatus(const std::wstring& text) override;

 private:
  StatusReceiver receiver_;
};

// The extraction request for one owner (|id| expanded; empty for the configuration):
// logs how many cabinets are embedded, and when there are any extracts them into
// |cab_path| (the configuration's, expanded here; empty means the session's) on a
// worker thread, raising the work's error on the calling thread. |cancelled_message|
// is expanded too.
void ExtractEmbeddedCabinets(HMODULE module, const std::wstring& id, const std::wstring& cab_path,
                             const std::wstring& cancelled_message,
                             ExtractCabProcessor::StatusReceiver receiver = ExtractCabProcessor::StatusReceiver());
