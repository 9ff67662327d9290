/*
 * Draws a row of blocks and moves the lit one from a worker thread. Animate advances the position
 * and invalidates the window, and the WM_PAINT that follows draws it with the sizes Layout
 * computed. The position is atomic because painting reads it without the lock, while the stop flag
 * is shared under the lock. Counts, colours and step are plain fields, so they are set before
 * Start, as SetUpAndStart does.
 */
#include "ui/busy_progress_ctrl.h"

#include <algorithm>
#include <chrono>

#include "ui/dpi.h"
#include "ui/gdi.h"

CBusyProgressCtrl::~CBusyProgressCtrl() { Stop(); }

void CBusyProgressCtrl::SetUpAndStart() {
  SetBlocks(16, 1);
  SetStep(100);
  SetColors(RGB(255, 255, 255), RGB(0, 0, 0), GetSysColor(COLOR_HIGHLIGHT), RGB(0, 0, 0), GetSysColor(COLOR_BTNFACE));
  Layout();
  Start();
}

void CBusyProgressCtrl::SetBlocks(int count, int spacing) {
  // Layout divides by the count, so it must be at least 1.
  blocks_ = count > 0 ? count : 1;
  spacing_ = spacing >= 0 ? spacing : 0;
}

void CBusyProgressCtrl::SetColors(COLORREF block, COLORREF border, COLORREF highlight, COLORREF highlight_border,
                                  COLORREF background) {
  block_ = block;
  border_ = border;
  highlight_ = highlight;
  highlight_border_ = highlight_border;
  background_ = background;
}

void CBusyProgressCtrl::Layout() {
  const UINT dpi = WindowDpi(hwnd());
  gap_ = ScaleForDpi(spacing_, dpi);
  border_width_ = std::max(1, ScaleForDpi(1, dpi));
  RECT client = window().GetClientRect();
  // Integer division leaves a remainder at the right edge: 200 pixels with 16 blocks and a gap of
  // 1 give (200 - 16) / 16 = 11, and the last 8 pixels stay background.
  block_width_ = (client.right - client.left - blocks_ * gap_) / blocks_;
  block_height_ = client.bottom - client.top;
}

void CBusyProgressCtrl::Start() {
  // Assigning to a thread object that is still joinable would end the process, so a second Start
  // does nothing.
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = false;
  }
  position_ = 0;
  thread_ = std::thread([this] { Animate(); });
}

void CBusyProgressCtrl::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Set under the lock so that the change cannot fall between Animate's test of the flag and its
    // wait, where the wake would be lost.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CBusyProgressCtrl::Animate() {
  int direction = 1;
  std::unique_lock<std::mutex> guard(lock_);
  // The wait gives up the lock for the length of a step; a timeout returns false and moves the
  // block, a set stop flag returns true and ends the loop.
  while (!wake_.wait_for(guard, std::chrono::milliseconds(step_), [this] { return stop_; })) {
    int next = position_ + direction;
    // At an end the direction flips: with 16 blocks, 15 would become 16, so the next position is
    // 14.
    if (next < 0 || next >= blocks_) {
      direction = -direction;
      next = position_ + direction;
    }
    // With a single block both directions lead outside, and it stays at 0.
    if (next < 0 || next >= blocks_) next = 0;
    position_ = next;
    if (HWND hwnd = this->hwnd()) InvalidateRect(hwnd, nullptr, FALSE);
  }
}

void CBusyProgressCtrl::Paint(HDC dc, const RECT& client) const {
  BrushHandle background(CreateSolidBrush(background_));
  FillRect(dc, &client, background.get());
  BrushHandle block(CreateSolidBrush(block_));
  BrushHandle highlight(CreateSolidBrush(highlight_));
  // Inside the frame: a border wider than one pixel stays within its block.
  PenHandle border(CreatePen(PS_INSIDEFRAME, border_width_, border_));
  PenHandle highlight_border(CreatePen(PS_INSIDEFRAME, border_width_, highlight_border_));
  // Read once, so a paint lights one block even if the thread moves on meanwhile.
  int current = position_;
  for (int index = 0; index < blocks_; ++index) {
    bool lit = index == current;
    SelectionScope pen(dc, lit ? highlight_border.get() : border.get());
    SelectionScope brush(dc, lit ? highlight.get() : block.get());
    int left = client.left + index * (block_width_ + gap_);
    Rectangle(dc, left, client.top, left + block_width_, client.top + block_height_);
  }
}

LRESULT CBusyProgressCtrl::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself; erasing first would only flicker.
      return TRUE;
    case WM_PAINT: {
      PaintScope paint(hwnd());
      RECT client = window().GetClientRect();
      MemoryDC memory(paint.dc());
      BitmapHandle bitmap(CreateCompatibleBitmap(paint.dc(), client.right, client.bottom));
      if (memory.get() && bitmap) {
        SelectionScope selected(memory.get(), bitmap.get());
        Paint(memory.get(), client);
        BitBlt(paint.dc(), 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
      } else {
        Paint(paint.dc(), client);
      }
      return 0;
    }
    case WM_SIZE:
      Layout();
      break;
    case WM_DESTROY:
      Stop();
      break;
    default:
      break;
  }
  return DefaultProc(message, wparam, lparam);
}
