// The animated busy bar of the extraction and install-component dialogs: a row of
// blocks in which one highlighted block moves back and forth while the work runs.
//
// Guarantees:
// - The animation thread only changes the highlighted position and invalidates the
//   window; all painting happens on the window's own thread, through a memory bitmap.
// - Stop (also run by the destructor and when the window is destroyed) wakes the
//   thread and has it ended before it returns, within one step at most.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ui/window.h"

class CBusyProgressCtrl : public SubclassedWindow {
 public:
  CBusyProgressCtrl() = default;
  ~CBusyProgressCtrl() override;

  // Takes over an existing static control.
  void SubclassControl(HWND hwnd) { Attach(hwnd); }
  // The set-up both dialogs use: 16 blocks 1 pixel apart, a step every 100 ms, white
  // blocks with black borders, the highlighted block in the highlight colour, the
  // button-face background; then lays out and starts. Spacing and border widths are
  // pixels at 96 DPI, scaled to the control's DPI.
  void SetUpAndStart();

  void SetBlocks(int count, int spacing);
  void SetStep(UINT milliseconds) { step_ = milliseconds; }
  void SetColors(COLORREF block, COLORREF border, COLORREF highlight, COLORREF highlight_border, COLORREF background);
  // Block width = (client width - count x scaled spacing) / count, height = client
  // height; the spacing and the border width follow the control's DPI.
  void Layout();
  void Start();
  void Stop();
  bool IsAnimating() const { return thread_.joinable(); }
  int position() const { return position_; }
  int block_width() const { return block_width_; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void Paint(HDC dc, const RECT& client) const;
  void Animate();

  int blocks_ = 16;
  int spacing_ = 1;
  UINT step_ = 100;
  COLORREF block_ = RGB(255, 255, 255);
  COLORREF border_ = RGB(0, 0, 0);
  COLORREF highlight_ = RGB(0, 0, 128);
  COLORREF highlight_border_ = RGB(0, 0, 0);
  COLORREF background_ = RGB(192, 192, 192);
  int block_width_ = 0;
  int block_height_ = 0;
  int gap_ = 1;           // the spacing at the control's DPI
  int border_width_ = 1;  // one pixel at 96 DPI

  std::atomic<int> position_{0};
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
};
