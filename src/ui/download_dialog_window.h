// The progress dialog of a download dialog (template 132): runs the DownloadDialog's
// copies and downloads on its worker and shows what the worker reports.
//
// Guarantees:
// - The worker never touches the window: each report becomes a heap record posted
//   to the window (WM_USER + 1, the record as first parameter), which the window
//   frees after handling; records still queued when the window goes are freed too,
//   and reports that come after it are dropped.
// - Progress reports (connecting, sending, bytes) are coalesced: a progress record is
//   drawn only when no newer one waits behind it, so a burst of reports costs one
//   repaint, not one each, and the last report is always drawn before any report
//   that follows it.
// - The object stays this DownloadDialog's callback until the worker has ended: when
//   the window goes while the worker runs, the worker is asked to stop, and the
//   destructor waits for it before the callback is detached.
// - The dialog also closes when the worker ends without a final report (a cancel
//   between two files, or nothing left to do); it then counts as complete only when
//   the work succeeded and was not cancelled.
// - At the silent level it is never visible: it runs hidden, its loop and close
//   requests working as at the other levels.
// - Every way of closing it (WM_CLOSE, the close box and Alt+F4, Cancel, Escape, Enter)
//   asks a transfer under way to stop, once, and the window closes when it has
//   stopped; it never waits for the transfer to end by itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/shared_any.h"
#include "transfer/download_callback.h"
#include "ui/window.h"

class DownloadDialog;

class CDownloadDialog : public Dialog, public IDownloadCallback {
 public:
  static const UINT kEventMessage = WM_USER + 1;
  static const UINT kCloseRequest = WM_USER + 2;

  // Expands the eight texts and logs "Opening download dialog '<caption>'".
  CDownloadDialog(const shared_any<DownloadDialog>& download_dialog, HWND parent);
  ~CDownloadDialog() override;

  bool started() const { return started_; }
  bool complete() const { return complete_; }
  bool error() const { return error_; }
  bool cancelled() const { return cancelled_; }

  // IDownloadCallback, on the worker thread: each only posts an event.
  void DownloadingFile(const std::wstring& sourceurl) override;
  void CopyingFile(const std::wstring& sourcepath) override;
  void Connecting(const std::wstring& sourceurl) override;
  void SendingRequest(const std::wstring& sourceurl) override;
  void DownloadProgress(uint32_t current, uint32_t total, const std::wstring& text) override;
  void DownloadComplete() override;
  void DownloadError(const std::wstring& message) override;
  bool IsDownloadCancelled() override { return cancelled_; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int code, HWND control) override;
  // Enter closes as every other way does: a transfer under way is stopped first.
  void OnOK() override { CloseRequest(); }
  void OnCancel() override { CancelRequest(); }
  void OnTimer(UINT_PTR id) override;
  bool OnUserMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
  void OnDestroy() override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  enum EventKind : int32_t { kError = 0, kStatus = 1, kProgress = 2, kComplete = 3, kCancel = 4 };
  struct DownloadEvent {
    int32_t kind = kStatus;
    uint32_t current = 0;
    uint32_t total = 0;
    std::wstring text;
    std::wstring error_message;
  };

  void StartDownload();
  void CancelRequest();
  void CloseRequest();
  void PostEvent(int32_t kind, uint32_t current = 0, uint32_t total = 0, const std::wstring& text = std::wstring(),
                 const std::wstring& error_message = std::wstring());
  void Handle(const DownloadEvent& event);
  bool IsWorkerRunning() const;

  std::wstring caption_;
  std::wstring message_;
  std::wstring downloading_;
  std::wstring copying_;
  std::wstring connecting_;
  std::wstring sending_request_;
  std::wstring start_caption_;
  std::wstring cancel_caption_;
  HICON icon_ = nullptr;
  shared_any<DownloadDialog> download_dialog_;
  bool autostart_ = true;
  std::atomic<bool> cancelled_{false};
  // The progress records posted and not yet handled.
  std::atomic<int> progress_queued_{0};
  bool error_ = false;
  bool complete_ = false;
  bool started_ = false;
  bool closing_ = false;

  std::mutex gate_lock_;
  HWND gate_ = nullptr;
};
