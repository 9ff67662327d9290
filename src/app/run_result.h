// What a run did, for the deployment tool that started it (/ResultFile): collected while
// the run goes and written at its end as one JSON document (schema/corvane-result.json,
// described in docs/command-line.md).
//
// Guarantees:
// - Write never leaves a half-written file at the path: the document goes to a
//   temporary name beside it and is moved into place in one step.
// - Every text is valid JSON in UTF-8, whatever it holds (JsonString, WideToUtf8).
// - Write throws nothing: a failure is logged, and the run's exit code stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Component;
class Components;

// The installer driver reports each configuration and component as it goes; the entry
// adds the errors and listings of its own and writes the document at the end. Each
// finished part is kept as its JSON text.
class RunResult {
 public:
  RunResult();
  ~RunResult();

  // A configuration starts, and ends with its return code. One that has not ended when
  // the document is written (an error or a restart ended the run) is written as it
  // stands, with the result -1 unless Restarting gave one.
  void BeginConfiguration(const std::wstring& caption);
  void EndConfiguration(int32_t result);
  // The current configuration's components as a listing or an install action sees
  // them: a checked one is to run in the sequence ("install", "uninstall"), an unchecked
  // one is "skipped", or "already installed" when its installed checks said so during an
  // install. Replaces what an earlier listing or action recorded.
  void List(const Components& components, bool install);
  // The component begins (its files first), and how it ended: "success", "failed",
  // "restart" (succeeded, needs a restart; the run then needs one too) or "cancelled"
  // (its download was cancelled), with the time, its exit code, the Windows Installer
  // log it wrote and the error. A component the current configuration did not list is
  // not recorded.
  void Started(const Component& component);
  void Ended(const Component& component, const char* outcome, const std::wstring& error = std::wstring());
  // Lists an error that ended a configuration or the run.
  void AddError(const std::wstring& text);
  // A /Layout run's summary: the files it holds, their bytes, the files that failed.
  void SetLayout(uint64_t files, uint64_t bytes, uint64_t failed);
  // Corvane is about to restart the machine, which may end the process before it ends
  // by itself: the document is written now, with the configuration's result so far.
  void Restarting(int32_t configuration_result, int32_t exit_code);

  // The document for the run's exit code (UTF-8 once written).
  std::wstring ToJson(int32_t exit_code) const;
  // ToJson into `path` (nothing without one), logged; a failure is logged and otherwise
  // ignored.
  void Write(int32_t exit_code) const;

  // The /ResultFile path as given; empty: nothing is written.
  std::wstring path;
  // What /?, /DisplayConfig or /DisplayCab showed; empty for a run that lists nothing.
  std::wstring listing;
  // A component asked for a restart that has not happened yet.
  bool restart_required = false;
  // The machine is restarting: Corvane asked Windows to restart (or an installer did).
  bool restart_initiated = false;

 private:
  // The current configuration's object, with `result`.
  std::wstring ConfigurationJson(int32_t result) const;

  // The finished configurations' objects, joined by commas.
  std::wstring finished_;
  // The configuration under way, if any.
  bool running_ = false;
  std::wstring caption_;
  int32_t result_ = -1;
  // Its components as listed (only compared, never used), and the object of each as it
  // stands; whether the listing was for an install.
  std::vector<const Component*> listed_;
  std::vector<std::wstring> components_;
  bool install_ = true;
  // When the component that runs now began: components run one at a time.
  std::wstring started_;
  // The errors as JSON strings, joined by commas.
  std::wstring errors_;
  // The layout's object; empty when the run made none.
  std::wstring layout_;
};

// |text| as a quoted JSON string: quotation marks, backslashes and control characters
// escaped. The document is written in UTF-8 (WideToUtf8), where a surrogate pair
// becomes its character and a lone surrogate U+FFFD.
std::wstring JsonString(const std::wstring& text);
