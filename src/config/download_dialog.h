// The downloaddialog element of a component or reference configuration: the files to
// copy or download before the component runs, processed one after another on a worker
// thread (ThreadComponent). Nothing of a run is remembered: every run is prepared and
// decides again from the file system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/download_file.h"
#include "platform/shared_any.h"
#include "transfer/thread_component.h"

class IDownloadCallback;
class TiXmlElement;

class DownloadDialog : public ThreadComponent {
 public:
  // The owner name (the owning component's expanded id, or the reference
  // configuration's name) is used only in the "SKIPPING DOWNLOAD/COPY" log line.
  explicit DownloadDialog(const std::wstring& owner_name);
  ~DownloadDialog() override;

  // Throws "Expected 'downloaddialog' node[, got '<name>']", the errors of each
  // download entry, the invalid-boolean message, and "Invalid  Download dialog
  // '<caption>', requires at least one download file." when there is no entry.
  void Load(const TiXmlElement* element);
  // One line per file: (indent + 1) blanks, the raw componentname, a line break.
  std::wstring ToString(int indent) const;
  // Prepares every file for a run (DownloadFile::Prepare): the owner calls it on its own
  // thread before anything below looks at the files.
  void Prepare();

  // Whether any file needs |fetch| (DownloadFile::RequiredFetch), or anything at all.
  // IsRequired logs one line per file, the first time it is asked after Prepare.
  bool Requires(FileFetch fetch) const;
  bool IsRequired() const;

  // Attached by the progress dialog before it starts the run; never owned.
  void SetCallback(IDownloadCallback* receiver) { callback = receiver; }
  const std::wstring& owner_name() const { return owner_name_; }

  IDownloadCallback* callback = nullptr;
  // The folder of the files in an offline layout (DownloadFile::layout_name): the owner
  // name unless the owner says otherwise.
  std::wstring layout_name;
  std::wstring dialog_caption;
  std::wstring dialog_message;
  std::wstring dialog_message_downloading;
  std::wstring dialog_message_copying;
  std::wstring dialog_message_connecting;
  std::wstring dialog_message_sendingrequest;
  std::wstring buttonstart_caption;
  std::wstring buttoncancel_caption;
  std::vector<shared_any<DownloadFile>> files;
  bool autostartdownload = true;
  // A file that fails keeps its error (DownloadFile::failure) and the next file is
  // processed; the run ends complete. For an offline layout.
  bool keep_going = false;

 protected:
  // 0 when done or when nothing was required, -2 when cancelled; an error is reported
  // through DownloadError and then thrown on, unless keep_going.
  int32_t ExecOnThread() override;

 private:
  std::wstring owner_name_;
  // Set on the thread that asks first; the work's thread asks only after it started.
  mutable bool destinations_logged_ = false;
};
