// The splash window over a module that carries a "RES_SPLASH" bitmap (a copy of the
// cabinet fixture with the resource added), shown and closed on the test's thread: the
// driver's splash step, as the main dialog takes it, and the window itself.
#include "ui/splash_wnd.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "app/installer_ui.h"
#include "platform/bitmap.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "test_support.h"
#include "ui/corvane_dlg.h"
#include "ui/ui_test_support.h"

using namespace ui_test;

namespace {

const int kWidth = 40;
const int kHeight = 30;

// A 24-bit bottom-up BMP file of kWidth x kHeight.
ByteBuffer SplashBitmap() {
  const uint32_t row = kWidth * 3;  // a multiple of four already
  const uint32_t pixels = row * kHeight;
  ByteBuffer bmp(54 + pixels, 0x80);
  auto put16 = [&](size_t at, uint16_t v) { bmp[at] = v & 0xFF, bmp[at + 1] = v >> 8; };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = (v >> (8 * i)) & 0xFF;
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(6, 0);
  put32(10, 54);
  put32(14, 40);
  put32(18, kWidth);
  put32(22, kHeight);
  put16(26, 1);
  put16(28, 24);
  for (size_t at = 30; at < 54; ++at) bmp[at] = 0;
  put32(34, pixels);
  return bmp;
}

// Runs the thread's messages (through PeekMessage, as a modal loop would) until the
// condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeout) {
  DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeout) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
  return true;
}

int clicks_received = 0;

// The main dialog with the splash resource in another module and the splash's owner
// given, so that the driver's ShowSplash runs as it runs before the dialog's window.
class SplashDialog : public CCorvaneDlg {
 public:
  SplashDialog(HWND owner, HMODULE module) : owner_(owner), module_(module) {}
  HINSTANCE GetInstanceHandle() override { return module_; }
  HWND GetWindowHandle() override { return owner_; }

 private:
  HWND owner_;
  HMODULE module_;
};

// The driver's splash step over |owner| with the bitmap of |module|, /nosplash given or not.
void ShowSplash(HWND owner, HMODULE module, bool show_splash = true) {
  SplashDialog dialog(owner, module);
  InstallerUI driver(dialog);
  driver.command_line.show_splash = show_splash;
  driver.ShowSplash();
}

LRESULT CALLBACK TargetProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONDOWN) ++clicks_received;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

class SplashTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::wstring fixture =
        ReplaceAll(L"Z:" + Utf8ToWide(CORVANE_TEST_DATA) + L"/cabinets/cabinets.exe", L"/", L"\\");
    module_path_ = GetTemporaryDirectory() + L"corvane_splash_module.exe";
    DeleteFileW(module_path_.c_str());
    FileCopy(fixture, module_path_);
    HANDLE update = BeginUpdateResourceW(module_path_.c_str(), FALSE);
    ByteBuffer bitmap = SplashBitmap();
    ASSERT_TRUE(update);
    ASSERT_TRUE(UpdateResourceW(update, L"CUSTOM", L"RES_SPLASH", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                bitmap.data(), static_cast<DWORD>(bitmap.size())));
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
  }
  static void TearDownTestSuite() { DeleteFileW(module_path_.c_str()); }

  void SetUp() override {
    with_splash_.reset(LoadLibraryExW(module_path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(with_splash_);
    WNDCLASSW target_class = {};
    target_class.lpfnWndProc = TargetProc;
    target_class.hInstance = GetModuleHandleW(nullptr);
    target_class.lpszClassName = L"CorvaneSplashTarget";
    RegisterClassW(&target_class);
    target_.reset(CreateWindowExW(0, L"CorvaneSplashTarget", L"target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                                  200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    clicks_received = 0;
  }
  void TearDown() override {
    CSplashWnd::HideSplashScreen();
    target_.reset();
  }

  static std::wstring module_path_;
  TestSession session_;
  ModuleHandle with_splash_;
  OwnedWindow target_;
};

std::wstring SplashTest::module_path_;

TEST_F(SplashTest, ShowsCentredUntilAClickWhichItConsumes) {
  ShowSplash(target_.get(), with_splash_.get());
  HWND splash = CSplashWnd::current();
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(IsWindowVisible(splash));
  EXPECT_EQ(GetWindow(splash, GW_OWNER), target_.get());
  RECT rect = {};
  GetWindowRect(splash, &rect);
  EXPECT_EQ(rect.right - rect.left, kWidth);
  EXPECT_EQ(rect.bottom - rect.top, kHeight);
  EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2);
  // Only one at a time: the next configuration's request keeps the splash that is up.
  EXPECT_EQ(ErrorOf([&] { ShowSplash(target_.get(), with_splash_.get()); }), L"<no exception>");
  EXPECT_EQ(CSplashWnd::current(), splash);

  PostMessageW(target_.get(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_TRUE(PumpUntil([] { return CSplashWnd::current() == nullptr; }, 2000));
  EXPECT_FALSE(IsWindow(splash));
  EXPECT_EQ(clicks_received, 0);
  // With the splash gone, clicks reach the window again.
  PostMessageW(target_.get(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PumpUntil([] { return clicks_received > 0; }, 1000);
  EXPECT_EQ(clicks_received, 1);
}

TEST_F(SplashTest, WithoutAnOwnerItStaysAboveTheWindowThatComesNext) {
  // The driver shows the splash before its dialog exists; the dialog, centred as well,
  // must not cover it.
  ShowSplash(nullptr, with_splash_.get());
  HWND splash = CSplashWnd::current();
  ASSERT_NE(splash, nullptr);
  RECT rect = {};
  GetWindowRect(splash, &rect);
  OwnedWindow dialog(CreateWindowExW(0, L"CorvaneSplashTarget", L"dialog", WS_POPUP | WS_VISIBLE, rect.left - 10,
                                     rect.top - 10, kWidth + 20, kHeight + 20, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr));
  SetActiveWindow(dialog.get());
  EXPECT_EQ(WindowFromPoint(POINT{rect.left + kWidth / 2, rect.top + kHeight / 2}), splash);
}

TEST_F(SplashTest, GoesAwayWhenItsTimeIsUp) {
  BitmapHandle bitmap = LoadBitmapData(SplashBitmap());
  ASSERT_TRUE(CSplashWnd::ShowSplashScreen(std::move(bitmap), target_.get(), 200));
  EXPECT_TRUE(PumpUntil([] { return CSplashWnd::current() == nullptr; }, 2000));
}

TEST_F(SplashTest, NoSplashWithoutResourceWithNoSplashOrWhenSilent) {
  struct Case {
    const char* name;
    bool show_splash;
    InstallUILevel level;
    bool has_resource;
  } cases[] = {
      {"/nosplash", false, InstallUILevelFull, true},
      {"silent", true, InstallUILevelSilent, true},
      {"no resource", true, InstallUILevelFull, false},
  };
  for (const Case& c : cases) {
    UILevelSetting().command_line_level = c.level;
    EXPECT_EQ(ErrorOf([&] { ShowSplash(target_.get(), c.has_resource ? with_splash_.get() : nullptr, c.show_splash); }),
              L"<no exception>")
        << c.name;
    EXPECT_EQ(CSplashWnd::current(), nullptr) << c.name;
  }
}

}  // namespace
