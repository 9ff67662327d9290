// What the windows size and draw in code, at the DPI the test run is started at: 96 in
// the unit tests' prefix, and the value of CORVANE_TEST_DPI (144) in the high-DPI run,
// whose prefix is set to it before the run (the DPI is read when a process starts).
// Sizes given at 96 DPI must grow with the DPI as the dialog templates do.
#include "ui/dpi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/component_test_support.h"
#include "config/control_label.h"
#include "config/control_license.h"
#include "platform/bitmap.h"
#include "resources/resource.h"
#include "ui/components_list.h"
#include "ui/control_windows.h"
#include "ui/gdi.h"
#include "ui/splash_wnd.h"
#include "ui/ui_test_support.h"
#include "ui/window.h"

using namespace ui_test;

namespace {

UINT ExpectedDpi() {
  const char* value = std::getenv("CORVANE_TEST_DPI");
  return value ? static_cast<UINT>(std::atoi(value)) : 96;
}

// |pixels| at 96 DPI at the run's DPI.
int At(int pixels) { return MulDiv(pixels, static_cast<int>(ExpectedDpi()), 96); }

std::string Text(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
         std::to_string(rect.bottom);
}

// A 32-bit bitmap of |width| x |height| and its pixels (bottom-up rows).
BitmapHandle Canvas(int width, int height, DWORD** pixels) {
  void* bits = nullptr;
  BitmapHandle bitmap = CreateDib(width, height, 32, &bits);
  *pixels = static_cast<DWORD*>(bits);
  return bitmap;
}

// The left half red, the right half blue.
BitmapHandle TwoColourBitmap(int width, int height) {
  DWORD* pixels = nullptr;
  BitmapHandle bitmap = Canvas(width, height, &pixels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels[y * width + x] = x < width / 2 ? 0xFF0000 : 0x0000FF;
  }
  return bitmap;
}

COLORREF PixelOf(HBITMAP bitmap, int x, int y) {
  MemoryDC dc(nullptr);
  SelectionScope selected(dc.get(), bitmap);
  return GetPixel(dc.get(), x, y);
}

TEST(DpiScaling, TheRunIsAtTheDpiItWasStartedAt) {
  EXPECT_EQ(ExpectedDpi(), WindowDpi(nullptr));
  OwnedWindow window(CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ExpectedDpi(), WindowDpi(window.get()));
}

// The banner, image controls and the splash are drawn for 96 DPI: stretched, they keep
// their place on the screen and their picture.
TEST(DpiScaling, BitmapsAreStretchedToTheDpi) {
  BitmapHandle source = TwoColourBitmap(110, 210);
  const HBITMAP original = source.get();
  BitmapHandle scaled = ScaleBitmapForDpi(std::move(source), ExpectedDpi());
  BITMAP info = {};
  ASSERT_TRUE(GetObjectW(scaled.get(), sizeof(info), &info));
  EXPECT_EQ(At(110), info.bmWidth);
  EXPECT_EQ(At(210), info.bmHeight);
  EXPECT_EQ(ExpectedDpi() == 96, scaled.get() == original) << "a copy only where the DPI asks for one";
  EXPECT_EQ(RGB(255, 0, 0), PixelOf(scaled.get(), info.bmWidth / 4, info.bmHeight / 2));
  EXPECT_EQ(RGB(0, 0, 255), PixelOf(scaled.get(), info.bmWidth * 3 / 4, info.bmHeight / 2));
  EXPECT_FALSE(ScaleBitmapForDpi(BitmapHandle(), ExpectedDpi()));
}

TEST(DpiScaling, SplashWindowHasThePicturesScaledSize) {
  TestSession session;
  CSplashWnd::EnableSplashScreen(true);
  ASSERT_TRUE(CSplashWnd::ShowSplashScreen(TwoColourBitmap(100, 50), nullptr, 60000));
  RECT rect = {};
  GetWindowRect(CSplashWnd::current(), &rect);
  CSplashWnd::HideSplashScreen();
  EXPECT_EQ(At(100), rect.right - rect.left);
  EXPECT_EQ(At(50), rect.bottom - rect.top);
}

// User-defined controls: positions are pixels at 96 DPI in the dialog's client area,
// fonts are points at the dialog's DPI, and the license box keeps its share.
TEST(DpiScaling, UserControlsPlacedAndLetteredAtTheDialogsDpi) {
  TestSession session;
  OwnedWindow dialog(CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr));
  ControlLabel label;
  label.position = ParsePosition(L"10,20,100,16");
  label.text = L"Folder:";
  label.font_name = L"MS Shell Dlg";
  label.font_size = 8;
  FontHandle font = CreateControlFont(label, WindowDpi(dialog.get()));
  auto window = CreateLabelWindow(label, dialog.get(), font.get());
  EXPECT_EQ(Text({At(10), At(20), At(110), At(36)}), Text(window->window().GetPlacement()));
  LOGFONTW description = {};
  ASSERT_TRUE(GetObjectW(font.get(), sizeof(description), &description));
  EXPECT_EQ(-MulDiv(8, static_cast<int>(ExpectedDpi()), 72), description.lfHeight);

  ControlLicense license;
  license.position = ParsePosition(L"10,50,200,20");
  license.text = L"I accept";
  auto box = CreateLicenseWindow(license, dialog.get(), font.get());
  auto link = CreateLicenseLink(license, dialog.get(), font.get());
  EXPECT_EQ(Text({At(10), At(50), At(10) + At(20), At(70)}), Text(box->window().GetPlacement()));
  EXPECT_EQ(Text({At(10) + At(20), At(50), At(210), At(70)}), Text(link->window().GetPlacement()));
}

// What one row of the component list draws, in the row's coordinates: the bounds of
// the first run of inked columns (the check box, or the text when there is no box) and
// the first column of the next run (the text after the box).
struct DrawnRow {
  RECT first = {-1, -1, -1, -1};
  int next_left = -1;
};

// The component list on the main dialog's template, its rows drawn into a bitmap of
// their own as the list box asks for them.
class ListOnTemplate : public Dialog {
 public:
  ListOnTemplate() : Dialog(IDD_CORVANE_DIALOG) {}
  CComponentsList list;
  int row_height = 0;
  DrawnRow rows[2];

 protected:
  bool OnInitDialog() override {
    list.AttachList(GetDlgItem(hwnd(), IDC_COMPONENTS_LIST), nullptr);
    for (const wchar_t* name : {L"Checked", L"Locked"}) {
      shared_any<Component> component = LoadComponent(
          std::wstring(L"<component type=\"cmd\" id=\"c\" command=\"x\" display_name=\"") + name + L"\" />");
      component->list_text = component->GetDisplayName();
      components_.push_back(component);
    }
    components_[0]->selected = true;
    components_[1]->selected = false;
    components_[1]->required = true;  // locked and unchecked: no box at all
    for (const auto& component : components_) list.AddComponent(component);
    row_height = static_cast<int>(list.window().Send(LB_GETITEMHEIGHT, 0));
    for (int index = 0; index < 2; ++index) rows[index] = Draw(index);
    EndDialog(IDOK);
    return true;
  }

 private:
  DrawnRow Draw(int index) {
    const int width = 300;
    DWORD* pixels = nullptr;
    BitmapHandle canvas = Canvas(width, row_height, &pixels);
    MemoryDC dc(nullptr);
    SelectionScope selected(dc.get(), canvas.get());
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_LISTBOX;
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = list.hwnd();
    item.hDC = dc.get();
    item.rcItem = {0, 0, width, row_height};
    LRESULT result = 0;
    list.OnReflected(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item), result);
    GdiFlush();
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    DrawnRow row;
    bool first_done = false;
    for (int x = 0; x < width && row.next_left < 0; ++x) {
      bool inked = false;
      for (int y = 0; y < row_height; ++y) {
        const DWORD pixel = pixels[(row_height - 1 - y) * width + x] & 0xFFFFFF;
        if (RGB(pixel >> 16, (pixel >> 8) & 0xFF, pixel & 0xFF) == background) continue;
        inked = true;
        if (first_done) break;
        if (row.first.left < 0) row.first = {x, y, x + 1, y + 1};
        row.first.top = std::min<LONG>(row.first.top, y);
        row.first.right = x + 1;
        row.first.bottom = std::max<LONG>(row.first.bottom, y + 1);
      }
      if (!inked && row.first.left >= 0) first_done = true;
      if (inked && first_done) row.next_left = x;
    }
    return row;
  }

  std::vector<shared_any<Component>> components_;
};

TEST(DpiScaling, ComponentListRowsAreTallEnoughForTheirCheckBoxes) {
  TestSession session;
  ListOnTemplate dialog;
  ASSERT_EQ(IDOK, dialog.DoModal());
  const RECT box = dialog.rows[0].first;
  EXPECT_EQ(At(13), box.right - box.left) << "the check box is 13 pixels at 96 DPI: " << Text(box);
  EXPECT_EQ(At(13), box.bottom - box.top) << Text(box);
  EXPECT_GE(box.top, 1) << "row height " << dialog.row_height;
  EXPECT_LE(box.bottom, dialog.row_height - 1) << "row height " << dialog.row_height;
  EXPECT_GE(dialog.rows[0].next_left, box.right + At(5)) << "the text starts right of the box";
  // A locked, unchecked row shows no box: what it draws first is its text.
  EXPECT_GE(dialog.rows[1].first.left, box.right + At(5));
}

}  // namespace
