// Extraction of the cabinets embedded in a module as "RES_CAB" resources, as work
// for a worker thread; a set whose first resource is an LZMA payload (lzma_payload.h)
// is extracted from that instead, with the same guarantees. The cabinets of the configuration are "SETUP_<n>.CAB",
// those of a component "SETUP_<component key>_<n>.CAB", n = 1, 2, 3 ...; the numbered cabinets of one owner form one
// (possibly spanned) set.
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

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/shared_any.h"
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
  // name holding "#", "%" or "[" must not be read as a reference. Start does it on the
  // starting thread, so that the worker never touches the session's cab folder.
  void ResolvePath();
  // Extracts the set that starts at GetCabName(1) into the resolved cab path.
  void Extract();

  const std::wstring& component_key() const { return component_key_; }
  const std::wstring& resolved_cab_path() const { return resolved_cab_path_; }

  DWORD progress_interval = 1000;
  // Set by the user-interface thread, polled by the worker.
  std::atomic<bool> cancelled{false};
  std::wstring cab_path;
  std::wstring cancelled_message;
  // Where the run records the folders and files the extraction makes, for its clean-up;
  // null records nothing (the extract-only mode leaves its files to the user).
  CreatedPaths* created_paths = nullptr;

 protected:
  // A cancel of the last run must not stop this one.
  void BeforeStart() override {
    cancelled = false;
    ResolvePath();
  }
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

// The extraction that reports to a progress window: the status texts go to an optional
// receiver; without one they are dropped.
class ExtractCabProcessor : public ExtractComponent {
 public:
  using StatusReceiver = std::function<void(const std::wstring& text)>;

  ExtractCabProcessor(HMODULE module, const std::wstring& id, StatusReceiver receiver = StatusReceiver());
  ~ExtractCabProcessor() override;

  // Only while no work runs (before Start, or once the work has ended): the worker reads
  // the receiver without a lock.
  void SetStatusReceiver(StatusReceiver receiver) { receiver_ = std::move(receiver); }

 protected:
  void OnStatus(const std::wstring& text) override;

 private:
  StatusReceiver receiver_;
};

// Runs a processor in a progress window: points its status at the window, starts it,
// shows the window until the work ends, and ends the processor, which throws the work's
// error. The user interface makes them.
using ExtractionWindow = std::function<void(const shared_any<ExtractCabProcessor>& processor)>;
// The processor in |window| when one is given, else unseen (Exec); the work's error is
// raised on the calling thread either way.
void RunExtraction(const shared_any<ExtractCabProcessor>& processor, const ExtractionWindow& window);

// What the driver asks before a configuration's or a component's run.
struct ExtractionRequest {
  HMODULE module = nullptr;  // holds the cabinets; null: the executable
  std::wstring id;           // the owner's expanded id; empty for the configuration
  // The configuration's cab folder, expanded already (taken as it is: a folder's name
  // may look like references), and its cab_cancelled_message as written (expanded by
  // the request); an empty cab folder is the session's.
  std::wstring cab_path;
  std::wstring cancelled_message;
  CreatedPaths* created_paths = nullptr;  // see ExtractComponent
};

// Logs how many cabinets the owner has embedded, and when there are any extracts them on
// a worker thread, in |window| when one is given; the work's error is raised on the
// calling thread.
void ExtractEmbeddedCabinets(const ExtractionRequest& request, const ExtractionWindow& window = ExtractionWindow());
