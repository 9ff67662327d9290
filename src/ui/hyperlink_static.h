// A static text that opens a link target through the shell when its text is clicked.
// It draws itself blue and underlined in its parent's font, shows the hand cursor
// (resource 147) over the text and the arrow elsewhere. An error of the shell open is
// shown in an error box; nothing is thrown out of the window.
#pragma once

#include <windows.h>

#include <string>

#include "platform/handles.h"
#include "ui/window.h"

class CHyperlinkStatic : public SubclassedWindow {
 public:
  CHyperlinkStatic() = default;
  ~CHyperlinkStatic() override;

  // Creates an owned child window; throws when it cannot be made.
  void Create(const std::wstring& text, DWORD style, const RECT& rect, HWND parent);
  // Takes over a static of a dialog template (not owned): it is made notifying and
  // owner-drawn.
  void AttachStatic(HWND hwnd);
  void SetText(const std::wstring& text);
  void SetLinkTarget(const std::wstring& target) { target_ = target; }
  const std::wstring& link_target() const { return target_; }
  // The font the underlined copy is made from; null takes the parent's font.
  void SetFont(HFONT font);
  // The text's rectangle in the client area, vertically centred from the left edge.
  RECT text_rect();

  bool OnReflected(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void MakeFont();
  void Layout();
  void Draw(const DRAWITEMSTRUCT& item);
  bool OverText(LPARAM lparam);

  OwnedWindow owned_;
  std::wstring text_;
  std::wstring target_;
  HFONT base_font_ = nullptr;
  FontHandle underlined_;
  SIZE text_size_ = {0, 0};
  RECT text_rect_ = {0, 0, 0, 0};
  HCURSOR hand_ = nullptr;
  HCURSOR arrow_ = nullptr;
  bool font_made_ = false;
  bool layout_done_ = false;
  bool tracking_ = false;
};
