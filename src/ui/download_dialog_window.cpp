#include "ui/download_dialog_window.h"

#include <memory>

#include "config/download_dialog.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "resources/resource.h"
#include "session/log.h"
#include "session/ui_level_setting.h"
#include "session/variables.h"

namespace {

// Notices a worker that ended without a final report.
const UINT_PTR kWorkerPollTimer = 1;
const UINT kWorkerPollMilliseconds = 250;

}  // namespace

CDownloadDialog::CDownloadDialog(const shared_any<DownloadDialog>& download_dialog, HWND parent)
    : Dialog(IDD_DOWNLOAD_DIALOG, parent), download_dialog_(download_dialog) {
  if (!download_dialog_) ThrowError("Invalid download dialog");
  caption_ = ExpandAllVariables(download_dialog_->dialog_caption);
  message_ = ExpandAllVariables(download_dialog_->dialog_message);
  downloading_ = ExpandAllVariables(download_dialog_->dialog_message_downloading);
  copying_ = ExpandAllVariables(download_dialog_->dialog_message_copying);
  connecting_ = ExpandAllVariables(download_dialog_->dialog_message_connecting);
  sending_request_ = ExpandAllVariables(download_dialog_->dialog_message_sendingrequest);
  start_caption_ = ExpandAllVariables(download_dialog_->buttonstart_caption);
  cancel_caption_ = ExpandAllVariables(download_dialog_->buttoncancel_caption);
  icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, 0, 0,
                                        LR_DEFAULTSIZE | LR_SHARED));
  autostart_ = download_dialog_->autostartdownload;
  LogLine({"Opening download dialog '", caption_, "'"});
}

CDownloadDialog::~CDownloadDialog() {
  if (!started_) return;
  // The worker calls back into this object, so destruction has to wait for it. Setting cancelled_
  // first keeps that wait from lasting the whole download. The callback is cleared only if it is
  // still this window, so one set by somebody else survives.
  if (IsWorkerRunning()) cancelled_ = true;
  try {
    download_dialog_->Wait();
  } catch (const std::exception&) {
    // The worker's error was reported through DownloadError, or nobody is left to hear it.
  }
  if (download_dialog_->callback == this) download_dialog_->SetCallback(nullptr);
}

bool CDownloadDialog::IsWorkerRunning() const { return started_ && download_dialog_->IsRunning(); }

bool CDownloadDialog::OnInitDialog() {
  window().SetIcons(icon_);
  Item(IDC_DOWNLOAD_MESSAGE).SetText(message_);
  window().SetText(caption_);
  Item(IDC_DOWNLOAD_CANCEL).SetText(cancel_caption_);
  Item(IDC_DOWNLOAD_START).SetText(start_caption_);
  ProgressBar(GetDlgItem(hwnd(), IDC_DOWNLOAD_PROGRESS)).SetRange(0, 1000);
  Item(IDC_DOWNLOAD_STATUS).SetText(std::wstring());
  {
    std::lock_guard<std::mutex> guard(gate_lock_);
    gate_ = hwnd();
  }
  if (IsBasicOrSilent()) {
    Item(IDC_DOWNLOAD_START).Enable(false);
    Item(IDC_DOWNLOAD_CANCEL).Enable(false);
    StartDownload();
  } else if (!autostart_ && download_dialog_->Requires(FetchDownload)) {
    // A real download waits for the user's Start.
  } else {
    StartDownload();
  }
  return true;
}

void CDownloadDialog::StartDownload() {
  // Guards against a second start. The callback is set before Start so that the earliest reports
  // have a receiver.
  if (started_) return;
  download_dialog_->SetCallback(this);
  download_dialog_->Start();
  started_ = true;
  Item(IDC_DOWNLOAD_START).Enable(false);
  SetTimer(kWorkerPollTimer, kWorkerPollMilliseconds);
}

bool CDownloadDialog::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case IDC_DOWNLOAD_START:
      StartDownload();
      return true;
    case IDC_DOWNLOAD_CANCEL:
      CancelRequest();
      return true;
    default:
      return Dialog::OnCommand(id, code, control);
  }
}

void CDownloadDialog::CancelRequest() {
  // Once: the worker sees the flag at its next check, the event logs the cancel.
  if (cancelled_) return;
  cancelled_ = true;
  PostEvent(kCancel);
  if (!started_) Dialog::Post(kCloseRequest);
}

void CDownloadDialog::CloseRequest() {
  // A transfer under way is asked to stop; the window closes once it has (its final
  // report, or the poll that sees the worker end, asks again).
  if (!complete_ && !error_ && IsWorkerRunning()) {
    CancelRequest();
    return;
  }
  if (closing_) return;
  closing_ = true;
  LogLine({"Closing download dialog '", caption_, "'"});
  EndDialog(IDOK);
}

void CDownloadDialog::OnTimer(UINT_PTR id) {
  if (id != kWorkerPollTimer || IsWorkerRunning()) return;
  KillTimer(kWorkerPollTimer);
  // The worker's reports were all posted before it ended and are handled before any
  // timer message, so a silent end is one without complete, error or cancel event
  // having been seen yet only when it really sent none.
  if (!cancelled_ && !complete_ && !error_) {
    try {
      // Wait raises the worker's exception, if it had one. Only a zero result with an empty error
      // text counts as complete; anything else becomes a cancel, so CloseRequest always finds an
      // outcome.
      download_dialog_->Wait();
      complete_ = download_dialog_->result() == 0 && download_dialog_->error().empty();
    } catch (const std::exception&) {
    }
    if (!complete_) cancelled_ = true;
  }
  Dialog::Post(kCloseRequest);
}

bool CDownloadDialog::OnUserMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
  result = 0;
  if (message == kEventMessage) {
    // Takes over the record that PostEvent allocated, so it is freed even if handling it throws.
    std::unique_ptr<DownloadEvent> event(reinterpret_cast<DownloadEvent*>(wparam));
    if (event) Handle(*event);
    return true;
  }
  if (message == kCloseRequest) {
    CloseRequest();
    return true;
  }
  return false;
}

void CDownloadDialog::Handle(const DownloadEvent& event) {
  switch (event.kind) {
    case kStatus:
      Item(IDC_DOWNLOAD_MESSAGE).SetText(event.text);
      break;
    case kProgress: {
      // Only the newest of the progress records queued is drawn.
      if (--progress_queued_ != 0) break;
      ProgressBar bar(GetDlgItem(hwnd(), IDC_DOWNLOAD_PROGRESS));
      if (event.total != 0) {
        bar.SetPos(static_cast<int>(static_cast<double>(event.current) / static_cast<double>(event.total) * 1000.0));
      } else {
        bar.SetPos(0);
      }
      Item(IDC_DOWNLOAD_STATUS).SetText(event.text);
      break;
    }
    case kCancel:
      LogLine({"*** Download CANCELED"});
      break;
    case kComplete:
      LogLine({"--- Download OK"});
      complete_ = true;
      Dialog::Post(kCloseRequest);
      break;
    case kError:
      if (!cancelled_) {
        LogLine({"*** Download ERROR: ", event.error_message});
        ShowMessage(event.error_message, MB_OK | MB_ICONERROR, IDOK);
        error_ = true;
      } else {
        // A transfer the user stopped is not resumed: its partial file goes. The worker
        // has let go of it (the report follows the transfer's end) and only reads the
        // prepared names.
        for (const shared_any<DownloadFile>& file : download_dialog_->files) {
          DeleteFileAt(file->TemporaryFileName());
        }
      }
      Dialog::Post(kCloseRequest);
      break;
    default:
      break;
  }
}

bool CDownloadDialog::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) {
    CancelRequest();
    result = 0;
    return true;
  }
  // At the silent level the window works hidden: its loop runs, but the dialog manager's
  // showing of it (once its queue is first empty) is refused, and it takes no focus.
  if (message == WM_WINDOWPOSCHANGING && !IsNotSilent()) {
    WINDOWPOS& position = *reinterpret_cast<WINDOWPOS*>(lparam);
    position.flags = (position.flags & ~SWP_SHOWWINDOW) | SWP_NOACTIVATE;
  }
  return false;
}

void CDownloadDialog::OnDestroy() {
  {
    // The gate closes before the queue is swept. After that no new record can be posted, so the
    // sweep finds all that are left and none leaks.
    std::lock_guard<std::mutex> guard(gate_lock_);
    gate_ = nullptr;
  }
  FreeQueuedRecords<DownloadEvent>(hwnd(), kEventMessage);
  KillTimer(kWorkerPollTimer);
  // Nobody will see its reports any more: let the worker stop at its next check.
  if (IsWorkerRunning()) cancelled_ = true;
}

void CDownloadDialog::PostEvent(int32_t kind, uint32_t current, uint32_t total, const std::wstring& text,
                                const std::wstring& error_message) {
  std::lock_guard<std::mutex> guard(gate_lock_);
  if (!gate_) return;
  auto* event = new DownloadEvent;
  event->kind = kind;
  event->current = current;
  event->total = total;
  event->text = text;
  event->error_message = error_message;
  const bool progress = kind == kProgress;
  progress_queued_ += progress;
  if (!PostMessageW(gate_, kEventMessage, reinterpret_cast<WPARAM>(event), 0)) {
    progress_queued_ -= progress;
    delete event;
  }
}

void CDownloadDialog::DownloadingFile(const std::wstring& sourceurl) {
  PostEvent(kStatus, 0, 0, FillTemplate(downloading_, sourceurl));
}

void CDownloadDialog::CopyingFile(const std::wstring& sourcepath) {
  PostEvent(kStatus, 0, 0, FillTemplate(copying_, sourcepath));
}

void CDownloadDialog::Connecting(const std::wstring& sourceurl) {
  PostEvent(kProgress, 0, 0, FillTemplate(connecting_, sourceurl));
}

void CDownloadDialog::SendingRequest(const std::wstring& sourceurl) {
  PostEvent(kProgress, 0, 0, FillTemplate(sending_request_, sourceurl));
}

void CDownloadDialog::DownloadProgress(uint32_t current, uint32_t total, const std::wstring& text) {
  PostEvent(kProgress, current, total, text);
}

void CDownloadDialog::DownloadComplete() { PostEvent(kComplete); }

void CDownloadDialog::DownloadError(const std::wstring& message) { PostEvent(kError, 0, 0, std::wstring(), message); }
