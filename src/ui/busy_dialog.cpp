#include "ui/busy_dialog.h"

#include <memory>

#include "resources/resource.h"

BusyDialog::BusyDialog(HWND parent) : Dialog(IDD_INSTALL_COMPONENT, parent) {}

BusyDialog::~BusyDialog() = default;

void BusyDialog::PostStatus(const std::wstring& text) {
  std::lock_guard<std::mutex> guard(gate_lock_);
  if (!gate_) return;
  // A posted message owns its copy, which the window procedure frees: no leak.
  // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
  auto* copy = new std::wstring(text);
  // A failed post leaves the copy with this method, which frees it.
  if (!PostMessageW(gate_, kStatusMessage, reinterpret_cast<WPARAM>(copy), 0)) delete copy;
}
// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

bool BusyDialog::OnInitDialog() {
  busy_.SubclassControl(GetDlgItem(hwnd(), IDC_BUSY_PROGRESS));
  busy_.SetUpAndStart();
  std::lock_guard<std::mutex> guard(gate_lock_);
  gate_ = hwnd();
  return true;
}

void BusyDialog::StartPolling() { timer_id_ = SetTimer(kPollTimer, 1000); }

bool BusyDialog::OnUserMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
  if (message != kStatusMessage) return false;
  std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(wparam));
  result = 0;
  if (text) OnStatus(*text);
  return true;
}

void BusyDialog::OnTimer(UINT_PTR id) {
  // A timer message already queued can arrive after KillTimer; the zero id turns it away.
  if (id != kPollTimer || timer_id_ == 0) return;
  try {
    if (IsWorkRunning()) return;
    busy_.Stop();
    KillTimer(timer_id_);
    timer_id_ = 0;
    EndDialog(IDOK);
  } catch (const std::exception&) {
    // The poll runs again in a second.
  }
}

void BusyDialog::OnDestroy() {
  {
    std::lock_guard<std::mutex> guard(gate_lock_);
    gate_ = nullptr;
  }
  FreeQueuedRecords<std::wstring>(hwnd(), kStatusMessage);
  busy_.Stop();
  if (timer_id_) {
    KillTimer(timer_id_);
    timer_id_ = 0;
  }
}
