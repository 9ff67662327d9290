// The window layer on the main dialog's template: messages about an owner-drawn
// control reach its SubclassedWindow, errors of handlers and of subclassed controls
// come back from DoModal, and a subclassed control lets go of its destroyed window.
#include "ui/window.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "resources/resource.h"
#include "test_support.h"

namespace {

class CountingList : public SubclassedWindow {
 public:
  int draws = 0;
  bool throw_on_key = false;
  bool detached = false;

  bool OnReflected(UINT message, WPARAM, LPARAM, LRESULT& result) override {
    if (message != WM_DRAWITEM) return false;
    ++draws;
    result = TRUE;
    return true;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_KEYDOWN && throw_on_key) ThrowError(L"key refused");
    return DefaultProc(message, wparam, lparam);
  }
  void OnDetached() override { detached = true; }
};

class MainTemplate : public Dialog {
 public:
  MainTemplate() : Dialog(IDD_CORVANE_DIALOG) {}
  CountingList list;
  bool fail_in_init = false;
  int timer_ticks = 0;

 protected:
  bool OnInitDialog() override {
    if (fail_in_init) ThrowError(L"init refused");
    list.Attach(GetDlgItem(hwnd(), IDC_COMPONENTS_LIST));
    ListBox(list.hwnd()).AddString(L"first");
    ListBox(list.hwnd()).AddString(L"second");
    SetTimer(7, 50);
    return true;
  }
  void OnTimer(UINT_PTR id) override {
    if (id != 7 || ++timer_ticks < 3) return;
    KillTimer(7);
    // Paint the list so that it asks the dialog to draw its items.
    RedrawWindow(list.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (list.throw_on_key) {
      list.window().Send(WM_KEYDOWN, VK_DOWN, 0);
    } else {
      EndDialog(IDOK);
    }
  }
};

TEST(Dialog, ReflectsOwnerDrawToTheControlAndDetachesOnDestroy) {
  MainTemplate dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_GE(dialog.list.draws, 2);
  EXPECT_TRUE(dialog.list.detached);
  EXPECT_EQ(dialog.list.hwnd(), nullptr);
  EXPECT_EQ(dialog.timer_ticks, 3);
}

TEST(Dialog, ErrorsOfHandlersAndControlsComeBackFromDoModal) {
  MainTemplate failing_init;
  failing_init.fail_in_init = true;
  EXPECT_EQ(ErrorOf([&] { failing_init.DoModal(); }), L"init refused");

  MainTemplate failing_control;
  failing_control.list.throw_on_key = true;
  EXPECT_EQ(ErrorOf([&] { failing_control.DoModal(); }), L"key refused");
  // The same object runs again after a failure.
  failing_control.list.throw_on_key = false;
  EXPECT_EQ(failing_control.DoModal(), IDOK);
}

// The main dialog's component list: an extent wider than the list gives a horizontal
// scroll bar that reaches the extent, so long names can be scrolled into view.
class ComponentListExtent : public Dialog {
 public:
  ComponentListExtent() : Dialog(IDD_CORVANE_DIALOG) {}
  bool bar_before = true;
  bool bar_after = false;
  int width = 0;
  int range_end = 0;

 protected:
  bool OnInitDialog() override {
    ListBox list(GetDlgItem(hwnd(), IDC_COMPONENTS_LIST));
    list.AddString(L"a component with a name far longer than the list is wide");
    bar_before = (list.GetStyle() & WS_HSCROLL) != 0;
    width = list.GetClientRect().right;
    list.SetHorizontalExtent(width * 3);
    bar_after = (list.GetStyle() & WS_HSCROLL) != 0;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE;
    if (GetScrollInfo(list.hwnd(), SB_HORZ, &info)) range_end = info.nMax;
    EndDialog(IDOK);
    return true;
  }
};

TEST(Dialog, ComponentListScrollsToItsHorizontalExtent) {
  ComponentListExtent dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(dialog.bar_before) << "no bar while everything fits";
  EXPECT_TRUE(dialog.bar_after);
  EXPECT_GT(dialog.width, 0);
  EXPECT_GE(dialog.range_end, dialog.width * 3 - 1);
}

// A subclassed window keeps its object in the window's user data: a window whose user
// data is taken is refused, and detaching or dropping the object gives the window its
// own procedure and user data back, so that messages after that reach no dead object.
TEST(SubclassedWindow, TakesTheUserDataAndGivesTheWindowBack) {
  OwnedWindow window(
      CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  ASSERT_TRUE(window.get());
  const LONG_PTR original = GetWindowLongPtrW(window.get(), GWLP_WNDPROC);
  {
    CountingList list;
    list.Attach(window.get());
    EXPECT_EQ(&list, SubclassedWindow::FromHandle(window.get()));
    EXPECT_NE(original, GetWindowLongPtrW(window.get(), GWLP_WNDPROC));
    CountingList second;
    EXPECT_EQ(L"Cannot subclass window", ErrorOf([&] { second.Attach(window.get()); }));
    list.Detach();
    EXPECT_EQ(original, GetWindowLongPtrW(window.get(), GWLP_WNDPROC));
    EXPECT_EQ(0, GetWindowLongPtrW(window.get(), GWLP_USERDATA));
    EXPECT_EQ(nullptr, SubclassedWindow::FromHandle(window.get()));
    list.Attach(window.get());
  }
  EXPECT_EQ(original, GetWindowLongPtrW(window.get(), GWLP_WNDPROC));
  EXPECT_EQ(0, GetWindowLongPtrW(window.get(), GWLP_USERDATA));
  SendMessageW(window.get(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"still answers"));
  EXPECT_EQ(L"still answers", Window(window.get()).GetText());

  SetWindowLongPtrW(window.get(), GWLP_USERDATA, 42);
  CountingList refused;
  EXPECT_EQ(L"Cannot subclass window", ErrorOf([&] { refused.Attach(window.get()); }));
  EXPECT_EQ(42, GetWindowLongPtrW(window.get(), GWLP_USERDATA));
  EXPECT_EQ(original, GetWindowLongPtrW(window.get(), GWLP_WNDPROC));
}

TEST(Dialog, MissingTemplateIsAnError) {
  Dialog dialog(4711);
  EXPECT_NE(ErrorOf([&] { dialog.DoModal(); }).find(L"DialogBoxParam"), std::wstring::npos);
}

}  // namespace
