#include "config/layout.h"

#include <exception>
#include <memory>

#include "config/download_dialog.h"
#include "config/install_configuration.h"
#include "config/reference_configuration.h"
#include "platform/error.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/shared_any.h"
#include "platform/text.h"
#include "session/log.h"
#include "transfer/extraction.h"

namespace {

class Layout {
 public:
  Layout(const std::wstring& folder, const ConfigFileManager::DownloadWindow& window, LayoutSummary& summary)
      : folder_(folder), window_(window), summary_(summary) {}

  // A copy of one of the setup's own files, unless the layout is being made where it is.
  void CopyOwn(const std::wstring& source) {
    const std::wstring target = CombinePath(folder_, GetFileNamePart(source));
    FileIdentity from;
    FileIdentity to;
    if (GetFileIdentity(target, to) && GetFileIdentity(source, from) && from == to) return;
    const std::wstring temporary = Concat({target, ".tmp"});
    if (FileExists(temporary)) RemoveFile(temporary);
    FileCopy(source, temporary);
    FileMove(temporary, target);
    LogLine({"Layout: ", target});
  }

  // The files of one fetch: on a download dialog's worker, for the download window.
  static shared_any<DownloadDialog> NewBatch() {
    auto batch = MakeShared<DownloadDialog>(L"Layout");
    batch->dialog_caption = L"Layout";
    batch->keep_going = true;
    return batch;
  }

  // The dialog's files that are not laid out yet, turned to the layout (the document is
  // read for the layout alone, so its entries themselves are turned), into |batch|.
  void Add(DownloadDialog& dialog, DownloadDialog& batch) {
    dialog.Prepare();
    const std::wstring reason = Cabinet::UnsafeNameReason(dialog.layout_name);
    for (const shared_any<DownloadFile>& file : dialog.files) {
      const bool copied = !file->sourcepath.empty() && !file->alwaysdownload;
      if (file->sourceurl.empty() && !copied) continue;  // a run never fetches it
      try {
        if (!reason.empty()) ThrowError({"'", dialog.layout_name, "' cannot name a folder: ", reason});
        file->Retarget(folder_);
      } catch (const std::exception& error) {
        Fail(file->componentname, ErrorText(error));
        continue;
      }
      const DownloadFile* seen = nullptr;
      for (const shared_any<DownloadFile>& other : laid_out_) {
        if (SameWindowsPath(other->GetDestinationFileName(), file->GetDestinationFileName())) seen = other.get();
      }
      if (seen) {
        if (!seen->sha256.empty() && !file->sha256.empty() && seen->sha256 != file->sha256) {
          ThrowError({"Layout: '", NameOf(*file), "' is both '", seen->componentname, "' (sha256 ", seen->sha256,
                      ") and '", file->componentname, "' (sha256 ", file->sha256, ")"});
        }
        continue;
      }
      // Kept when it is there (and matches sha256); copied only where a run would copy.
      if (!copied) file->sourcepath.clear();
      file->alwaysdownload = false;
      laid_out_.push_back(file);
      batch.files.push_back(file);
    }
  }

  void Fetch(const shared_any<DownloadDialog>& batch) {
    if (batch->files.empty()) return;
    if (window_) {
      window_(batch);
    } else {
      batch->Start();
    }
    batch->Wait();
    if (batch->result() == -2) summary_.cancelled = true;
  }

  // Counts and logs what is in the layout at the end.
  void Sum() {
    for (const shared_any<DownloadFile>& file : laid_out_) {
      const std::wstring& destination = file->GetDestinationFileName();
      if (FileExists(destination)) {
        const uint64_t size = LargeFileSize(destination);
        ++summary_.files;
        summary_.bytes += size;
        LogLine({"Layout '", NameOf(*file), "': ", FormatBytes(size)});
      } else {
        Fail(NameOf(*file), file->failure.empty() ? std::wstring(L"not fetched") : file->failure);
      }
    }
  }

 private:
  // "<layout name>\<file name>"
  static std::wstring NameOf(const DownloadFile& file) {
    return Concat({file.layout_name, "\\", GetFileNamePart(file.GetDestinationFileName())});
  }

  // One file fewer in the layout.
  void Fail(const std::wstring& name, const std::wstring& error) {
    ++summary_.failed;
    LogLine({"*** Layout '", name, "': ", error});
  }

  const std::wstring folder_;
  const ConfigFileManager::DownloadWindow& window_;
  LayoutSummary& summary_;
  // Every entry laid out so far (its handle keeps it when its document is gone).
  std::vector<shared_any<DownloadFile>> laid_out_;
};

}  // namespace

int32_t LayoutSummary::ExitCode() const { return cancelled ? -2 : failed != 0 ? -1 : 0; }

std::wstring LayoutSummary::Text() const {
  return Concat({"Layout: ", NumberText(files), " files, ", FormatBytes(bytes), ", ", NumberText(failed), " failed"});
}

LayoutSummary MakeLayout(ConfigFileManager& manager, const std::wstring& folder) {
  LayoutSummary summary;
  CreateDirectories(folder);
  Layout layout(folder, manager.download_window, summary);
  layout.CopyOwn(GetModulePath());
  if (!manager.document_path.empty()) layout.CopyOwn(manager.document_path);
  // A reference's document is laid out first, and read from the layout.
  manager.whole_documents = true;
  manager.fetch_reference = [&](const shared_any<ReferenceConfiguration>& reference, std::wstring& file_name) {
    if (const shared_any<DownloadDialog>& dialog = reference->download_dialog) {
      const shared_any<DownloadDialog> batch = Layout::NewBatch();
      layout.Add(*dialog, *batch);
      layout.Fetch(batch);
      const std::wstring copy = LayoutPlace(folder, dialog->layout_name, file_name);
      if (FileExists(copy)) file_name = copy;
    }
    return true;
  };
  const std::vector<shared_any<Configuration>> configurations =
      manager.ResolveReferences(0, manager.config_file.configurations, 0);
  manager.fetch_reference = nullptr;  // it holds this frame's objects
  // Then every component's files, in one fetch.
  const shared_any<DownloadDialog> batch = Layout::NewBatch();
  for (const shared_any<Configuration>& configuration : configurations) {
    for (const shared_any<Component>& component :
         std::static_pointer_cast<InstallConfiguration>(configuration)->components) {
      if (component->downloaddialog) layout.Add(*component->downloaddialog, *batch);
    }
  }
  layout.Fetch(batch);
  layout.Sum();
  LogLine(summary.Text());
  return summary;
}
