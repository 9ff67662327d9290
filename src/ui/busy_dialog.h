// What the extraction and install-component dialogs share (template 131): the message
// text 1008, the busy bar 1018, the status message posted from other threads and the
// one-second poll that closes the dialog when the work has ended.
//
// Guarantees:
// - PostStatus may be called on any thread at any time: while the window exists the
//   text reaches it as a heap copy (WM_USER + 1, the copy as first parameter), and the
//   window frees every copy, also those still queued when it is destroyed; before and
//   after that the text is dropped.
// - Cancel (Escape) never closes the dialog: only the poll does, once IsWorkRunning
//   answers false.
#pragma once

#include <mutex>
#include <string>

#include "ui/busy_progress_ctrl.h"
#include "ui/window.h"

class BusyDialog : public Dialog {
 public:
  static const UINT kStatusMessage = WM_USER + 1;
  static const UINT_PTR kPollTimer = 1;

  explicit BusyDialog(HWND parent);
  ~BusyDialog() override;

  void PostStatus(const std::wstring& text);
  UINT_PTR timer_id() const { return timer_id_; }
  const CBusyProgressCtrl& busy_bar() const { return busy_; }

 protected:
  // Sets up the busy bar and opens the status gate; derived classes call it first.
  bool OnInitDialog() override;
  // Starts the one-second poll.
  void StartPolling();
  void SetMessageText(const std::wstring& text) { Item(1008).SetText(text); }

  // A status text arrived on the UI thread.
  virtual void OnStatus(const std::wstring& text) = 0;
  // Asked once per second; errors are ignored (the poll tries again).
  virtual bool IsWorkRunning() const = 0;

  bool OnUserMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;

 private:
  CBusyProgressCtrl busy_;
  UINT_PTR timer_id_ = 0;
  std::mutex gate_lock_;
  HWND gate_ = nullptr;
};
