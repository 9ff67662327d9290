#include "ui/hyperlink_static.h"

#include "platform/error.h"
#include "platform/process.h"
#include "resources/resource.h"
#include "session/ui_level_setting.h"

CHyperlinkStatic::~CHyperlinkStatic() {
  // Unhook before the owned window goes, so no message reaches a half-destroyed object.
  Detach();
  owned_.reset();
}

void CHyperlinkStatic::Create(const std::wstring& text, DWORD style, const RECT& rect, HWND parent) {
  text_ = text;
  owned_.reset(
      CreateWindowOrThrow(0, L"Static", text, style | WS_CHILD | SS_NOTIFY | SS_OWNERDRAW, rect, parent, nullptr));
  AttachStatic(owned_.get());
}

void CHyperlinkStatic::AttachStatic(HWND hwnd) {
  Attach(hwnd);
  Window window(hwnd);
  // The static type is a number, not a set of flags, so the old one is cleared first: SS_RIGHT (2)
  // left in would turn SS_OWNERDRAW (13) into 15, another type.
  window.SetStyle((window.GetStyle() & ~SS_TYPEMASK) | SS_NOTIFY | SS_OWNERDRAW);
  text_ = window.GetText();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  hand_ = LoadCursorW(instance, MAKEINTRESOURCEW(IDR_HAND_CURSOR));
  if (!hand_) hand_ = LoadCursorW(nullptr, IDC_HAND);
  arrow_ = LoadCursorW(nullptr, IDC_ARROW);
  layout_done_ = false;
}

void CHyperlinkStatic::SetText(const std::wstring& text) {
  text_ = text;
  window().SetText(text);
  layout_done_ = false;
  window().Invalidate();
}

void CHyperlinkStatic::SetFont(HFONT font) {
  base_font_ = font;
  if (font) window().SetFont(font, false);
  // Both flags fall: the underlined copy comes from the old font, and the text extent was measured
  // with it.
  font_made_ = false;
  layout_done_ = false;
  window().Invalidate();
}

void CHyperlinkStatic::MakeFont() {
  if (font_made_) return;
  HFONT base = base_font_;
  // Without a font of its own it uses the parent's; a parent that reports none leaves the stock
  // GUI font.
  if (!base) base = Window(GetParent(hwnd())).GetFont();
  if (!base) base = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTW description = {};
  GetObjectW(base, sizeof(description), &description);
  description.lfUnderline = TRUE;
  underlined_.reset(CreateFontIndirectW(&description));
  font_made_ = true;
}

void CHyperlinkStatic::Layout() {
  if (layout_done_) return;
  MakeFont();
  const RECT client = window().GetClientRect();
  HDC dc = GetDC(hwnd());
  HGDIOBJ previous = SelectObject(dc, underlined_.get());
  text_size_ = {0, 0};
  if (!text_.empty()) GetTextExtentPoint32W(dc, text_.c_str(), static_cast<int>(text_.size()), &text_size_);
  SelectObject(dc, previous);
  ReleaseDC(hwnd(), dc);
  // A client height of 20 and a text height of 14 give top 3 and a rectangle from 3 to 17. Text
  // taller than the control gets a negative top and is cut evenly above and below.
  const int top = ((client.bottom - client.top) - text_size_.cy) / 2;
  text_rect_ = {0, top, text_size_.cx, top + text_size_.cy};
  layout_done_ = true;
}

RECT CHyperlinkStatic::text_rect() {
  Layout();
  return text_rect_;
}

bool CHyperlinkStatic::OverText(LPARAM lparam) {
  Layout();
  // The casts keep the sign: a coordinate of 0xFFFF means -1, not 65535.
  POINT point = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  return PtInRect(&text_rect_, point) != FALSE;
}

void CHyperlinkStatic::Draw(const DRAWITEMSTRUCT& item) {
  Layout();
  HDC dc = item.hDC;
  HGDIOBJ previous = SelectObject(dc, underlined_.get());
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF colour = SetTextColor(dc, RGB(0, 0, 255));
  RECT rect = text_rect_;
  DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &rect, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  // The context is borrowed from the draw request, so its colour, mode and font are put back.
  SetTextColor(dc, colour);
  SetBkMode(dc, mode);
  SelectObject(dc, previous);
}

bool CHyperlinkStatic::OnReflected(UINT message, WPARAM, LPARAM lparam, LRESULT& result) {
  if (message != WM_DRAWITEM) return false;
  Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
  result = TRUE;
  return true;
}

LRESULT CHyperlinkStatic::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEMOVE:
      if (!tracking_) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd(), 0};
        tracking_ = TrackMouseEvent(&track) != FALSE;
      }
      SetCursor(OverText(lparam) ? hand_ : arrow_);
      break;
    case WM_MOUSELEAVE:
      tracking_ = false;
      SetCursor(arrow_);
      break;
    case WM_SETCURSOR: {
      // The class cursor would undo the hand on every move.
      POINT point;
      GetCursorPos(&point);
      ScreenToClient(hwnd(), &point);
      Layout();
      SetCursor(PtInRect(&text_rect_, point) ? hand_ : arrow_);
      return TRUE;
    }
    case WM_SIZE:
      layout_done_ = false;
      break;
    case WM_LBUTTONDOWN:
      if (OverText(lparam) && !target_.empty()) {
        try {
          ShellOpen(target_);
        } catch (const std::exception& error) {
          ShowMessage(ErrorText(error), MB_OK | MB_ICONERROR);
        }
      }
      break;
    default:
      break;
  }
  return DefaultProc(message, wparam, lparam);
}
