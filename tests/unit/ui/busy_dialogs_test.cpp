// The extraction and wait dialogs over real work: the fixture's embedded cabinet
// extracted on its worker, and a cmd process that runs for a while.
#include <gtest/gtest.h>

#include <memory>

#include "config/cmd_component.h"
#include "config/install_configuration.h"
#include "platform/files.h"
#include "platform/text.h"
#include "resources/resource.h"
#include "session/session.h"
#include "session/singletons.h"
#include "test_support.h"
#include "transfer/extract_component.h"
#include "ui/extract_cab_dlg.h"
#include "ui/install_component_dlg.h"
#include "ui/ui_test_support.h"

using namespace ui_test;

namespace {

// Opens the two modal dialogs on the test's thread while a Driver finds the window from outside,
// reads its texts and notes when the work ended and when the window closed. The locals that the
// Driver fills are checked after its block has ended. An extraction worker or a cmd process
// supplies the work, and the dialog must close by itself soon after that work stops. The
// configuration supplies the message templates, whose %s is filled in, and a dialog without one
// must fail.
class ExtractCabDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring cabinets =
        ReplaceAll(L"Z:" + Utf8ToWide(CORVANE_TEST_DATA) + L"/cabinets/cabinets.exe", L"/", L"\\");
    module_.reset(LoadLibraryExW(cabinets.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module_) << "build the cabinet fixture first";
    target_ = GetTemporaryDirectory() + L"corvane_ui_extract";
    // The folder name is fixed, so files left by an interrupted run have to go before the test
    // starts.
    DeleteDirectory(target_, kDeleteAll);
    configuration_ = std::make_shared<InstallConfiguration>();
    configuration_->cab_dialog_caption = L"Unpacking";
    configuration_->cab_dialog_message = L"Unpacking %s now";
  }
  void TearDown() override { DeleteDirectory(target_, kDeleteAll); }

  // The processor's callback keeps a reference to the dialog, so the dialog must outlive the work.
  // The tests declare the dialog first, which destroys it last.
  shared_any<ExtractCabProcessor> MakeProcessor(ExtractCabDlg& dialog) {
    auto processor = std::make_shared<ExtractCabProcessor>(
        module_.get(), L"", [&dialog](const std::wstring& text) { dialog.PostStatus(text); });
    processor->cab_path = target_;
    return processor;
  }

  // Declared first, so the session is built before the other members and destroyed after them.
  TestSession session_;
  ModuleHandle module_;
  std::wstring target_;
  shared_any<InstallConfiguration> configuration_;
};

TEST_F(ExtractCabDlgTest, ExtractsShowsTheTextsAndClosesWhenTheWorkEnds) {
  ExtractCabDlg dialog;
  auto processor = MakeProcessor(dialog);
  std::wstring caption, first_text;
  DWORD closed_at = 0, work_ended_at = 0;
  {
    Driver driver([&](DWORD ui) {
      HWND window = WaitForDialog(ui, L"Unpacking");
      // If the window never appears the texts stay empty, and the caption check below reports it.
      if (!window) return;
      caption = TextOf(window);
      first_text = ItemText(window, IDC_INSTALL_MESSAGE);
      WaitUntil([&] { return !processor->IsRunning(); });
      work_ended_at = GetTickCount();
      WaitUntil([&] { return !IsWindow(window); });
      closed_at = GetTickCount();
    });
    // Nothing in the test starts the processor; this call does, and it returns when the dialog has
    // closed.
    RunExtractCabDialog(dialog, configuration_, processor);
  }
  EXPECT_EQ(caption, L"Unpacking");
  // Either the opening text or a status text, but always through the template.
  EXPECT_EQ(first_text.rfind(L"Unpacking ", 0), 0u) << first_text;
  EXPECT_NE(first_text.find(L" now"), std::wstring::npos) << first_text;
  // Unsigned subtraction stays right even when the tick count wraps to 0 between the two readings.
  // The limit is 1.5 seconds.
  EXPECT_LE(closed_at - work_ended_at, 1500u);
  EXPECT_EQ(FileSize(target_ + L"\\big.bin"), 300u * 1024u);
  EXPECT_TRUE(FileExists(target_ + L"\\docs\\readme.txt"));
  // A timer id of 0 shows that the dialog stopped its timer on closing, as the next check does for
  // the animation.
  EXPECT_EQ(dialog.timer_id(), 0u);
  EXPECT_FALSE(dialog.busy_bar().IsAnimating());
}

TEST_F(ExtractCabDlgTest, WithoutConfigurationFailsAndLeavesNoWorkerBehind) {
  ExtractCabDlg dialog;
  auto processor = MakeProcessor(dialog);
  EXPECT_EQ(ErrorOf([&] { RunExtractCabDialog(dialog, nullptr, processor); }), L"Invalid configuration");
  EXPECT_FALSE(processor->IsRunning());
}

class InstallComponentDlgTest : public ::testing::TestWithParam<InstallSequence> {
 protected:
  TestSession session_;
};

TEST_P(InstallComponentDlgTest, WaitsForTheProcessAndIgnoresEscape) {
  // The sequence decides which display name and which template the dialog shows, so the test gives
  // the two directions different texts.
  Session().sequence = GetParam();
  auto configuration = std::make_shared<InstallConfiguration>();
  configuration->installing_component_wait = L"Installing %s ...";
  configuration->uninstalling_component_wait = L"Removing %s ...";
  auto component = std::make_shared<CmdComponent>();
  component->display_name = L"Tool";
  component->uninstall_display_name = L"Old tool";
  // About two seconds of work in another process.
  component->command.full = L"cmd /c ping -n 3 127.0.0.1 >nul";
  // Both directions run the same command, so Exec has about two seconds of work whichever one the
  // sequence selects.
  component->uninstall_command = component->command;
  InstallComponentDlg dialog;
  dialog.LoadComponent(configuration, component);
  const bool install = GetParam() == SequenceInstall;
  const std::wstring name = install ? L"Tool" : L"Old tool";
  std::wstring caption, text;
  bool open_after_escape = false;
  DWORD process_ended_at = 0, closed_at = 0;
  // Exec returns while the process is still running; the dialog only waits for it.
  component->Exec();
  {
    Driver driver([&](DWORD ui) {
      HWND window = WaitForDialog(ui, name);
      if (!window) return;
      caption = TextOf(window);
      text = ItemText(window, IDC_INSTALL_MESSAGE);
      // IDCANCEL is the command a dialog receives when Escape is pressed.
      Press(window, IDCANCEL);
      Sleep(300);
      // The process must still be running at this point, otherwise an open window would not prove
      // that the key was ignored.
      open_after_escape = IsWindow(window) && component->IsExecuting();
      WaitUntil([&] { return !component->IsExecuting(); });
      process_ended_at = GetTickCount();
      WaitUntil([&] { return !IsWindow(window); });
      closed_at = GetTickCount();
    });
    // The dialog ends with IDOK although IDCANCEL was sent to it, so the result comes from the end
    // of the process.
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }
  EXPECT_EQ(caption, name);
  EXPECT_EQ(text, (install ? L"Installing " : L"Removing ") + name + L" ...");
  EXPECT_TRUE(open_after_escape);
  EXPECT_LE(closed_at - process_ended_at, 1500u);
}

INSTANTIATE_TEST_SUITE_P(Sequences, InstallComponentDlgTest, ::testing::Values(SequenceInstall, SequenceUninstall));

TEST(InstallComponentDlg, OneDialogServesOneComponentAfterAnother) {
  TestSession session;
  auto configuration = std::make_shared<InstallConfiguration>();
  configuration->installing_component_wait = L"Installing %s";
  InstallComponentDlg dialog;
  for (const wchar_t* name : {L"First", L"Second"}) {
    auto component = std::make_shared<CmdComponent>();
    component->display_name = name;
    component->command.full = L"cmd /c exit 0";
    component->Exec();
    // The process is started before the dialog is loaded and may already be over when DoModal
    // opens, yet the dialog must still notice that and close.
    dialog.LoadComponent(configuration, component);
    DWORD start = GetTickCount();
    EXPECT_EQ(dialog.DoModal(), IDOK) << name;
    EXPECT_LE(GetTickCount() - start, 2500u) << name;
    // The bar must be at rest before the same dialog object is loaded with the next component.
    EXPECT_FALSE(dialog.busy_bar().IsAnimating()) << name;
  }
}

TEST(InstallComponentDlg, WithoutConfigurationFails) {
  TestSession session;
  auto component = std::make_shared<CmdComponent>();
  component->display_name = L"Tool";
  InstallComponentDlg dialog;
  // Loading accepts the null configuration; the error comes only from DoModal. No process is
  // started, so none is left behind.
  dialog.LoadComponent(nullptr, component);
  EXPECT_EQ(ErrorOf([&] { dialog.DoModal(); }), L"Invalid configuration");
}

}  // namespace
