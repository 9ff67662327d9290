// The language selector over a real drop-down list: entries in document order, the
// choice stored in the session, and the errors that end the run.
#include "ui/language_selector_dialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "config/config_file.h"
#include "config/install_configuration.h"
#include "platform/text.h"
#include "resources/resource.h"
#include "session/session.h"
#include "session/singletons.h"
#include "test_support.h"
#include "ui/ui_test_support.h"

using namespace ui_test;

namespace {

// The id stays text, as in the document, so tests can pass padded, empty or non-numeric ones.
shared_any<Configuration> Config(const std::wstring& language, const std::wstring& language_id) {
  auto configuration = std::make_shared<InstallConfiguration>();
  configuration->language = language;
  configuration->language_id = language_id;
  return configuration;
}

class LanguageSelectorTest : public ::testing::Test {
 protected:
  LanguageSelectorTest() {
    document_.language_selector_title = L"Pick one";
    document_.language_selector_ok = L"Use";
    document_.language_selector_cancel = L"Quit";
  }

  // Shows the selector; the driver chooses |choice| (or cancels when it is negative)
  // after reading the entries and button texts.
  INT_PTR Run(int choice) {
    // Built from document_ on each call, so a test has to set its configurations and texts before
    // Run.
    CLanguageSelectorDialog dialog(document_);
    Driver driver([&](DWORD ui) {
      HWND window = WaitForDialog(ui, document_.language_selector_title);
      if (!window) return;
      HWND list = GetDlgItem(window, IDC_LANGUAGE_LIST);
      // Read before the driver changes it, so this is the dialog's own initial choice.
      selected_ = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
      int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        entries_.push_back(text);
      }
      ok_text_ = ItemText(window, IDOK);
      cancel_text_ = ItemText(window, IDCANCEL);
      if (choice < 0) {
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
      }
      // CB_SETCURSEL sends the dialog no selection-change notification, so the choice takes effect
      // only if the dialog reads the list when OK is pressed.
      SendMessageW(list, CB_SETCURSEL, choice, 0);
      Press(window, IDOK);
    });
    // The driver is destroyed after DoModal has returned or thrown, and before Run hands control
    // back to the test.
    return dialog.DoModal();
  }

  TestSession session_;
  Configurations document_;
  // Run appends and does not clear, so a second Run in one test adds to the first one's entries.
  std::vector<std::wstring> entries_;
  // Equal to CB_ERR, so neither an unread list nor one without a selection looks like entry 0.
  int selected_ = -1;
  std::wstring ok_text_, cancel_text_;
};

TEST_F(LanguageSelectorTest, ListsEveryConfigurationInOrderAndStoresTheChoice) {
  // Deutsch in the middle shows that the list is not sorted, and the second English that equal
  // names are not merged. The blank in the second id checks that " 1031" is stored as 1031 yet
  // logged as written, which gives the two spaces in the log line below.
  document_.configurations = {Config(L"English", L"1033"), Config(L"Deutsch", L" 1031"), Config(L"English", L"2057")};
  EXPECT_EQ(Run(1), IDOK);
  EXPECT_EQ(entries_, (std::vector<std::wstring>{L"English", L"Deutsch", L"English"}));
  EXPECT_EQ(selected_, 0);
  EXPECT_EQ(ok_text_, L"Use");
  EXPECT_EQ(cancel_text_, L"Quit");
  EXPECT_EQ(Session().language_id, 1031);
  EXPECT_EQ(Session().language, L"Deutsch");
  std::wstring log = session_.LogText();
  EXPECT_NE(log.find(L"Opening language selector dialog 'Pick one'"), std::wstring::npos);
  EXPECT_NE(log.find(L"User-chosen language id:  1031"), std::wstring::npos);
}

TEST_F(LanguageSelectorTest, WithoutLanguageTextsListsWhatGetLanguageGives) {
  // An empty text must leave the button blank rather than with a caption from the template.
  document_.language_selector_ok = L"";
  document_.configurations = {Config(L"", L"1036")};
  EXPECT_EQ(Run(0), IDOK);
  EXPECT_EQ(entries_, (std::vector<std::wstring>{L"1036"}));
  EXPECT_EQ(ok_text_, L"");
  EXPECT_EQ(Session().language_id, 1036);
}

TEST_F(LanguageSelectorTest, CloseBoxCancelsAndChangesNothing) {
  document_.configurations = {Config(L"English", L"1033")};
  // A value no configuration here has, so any write to the session would show.
  Session().language_id = 7;
  EXPECT_EQ(Run(-1), IDCANCEL);
  EXPECT_EQ(Session().language_id, 7);
  EXPECT_EQ(Session().language, L"");
}

TEST_F(LanguageSelectorTest, EmptyListFailsBeforeShowing) {
  // Needs no driver: the error has to come before a window opens, or DoModal would wait for input.
  CLanguageSelectorDialog dialog(document_);
  EXPECT_EQ(ErrorOf([&] { dialog.DoModal(); }), L"No languages are available for language selection");
}

TEST_F(LanguageSelectorTest, ChoiceErrorsEndTheDialog) {
  struct Case {
    std::wstring language_id;
    std::wstring error;
  } cases[] = {
      {L"", L"Chosen configuration of type '1' is missing a language_id"},
      {L"en", ErrorOf([] { ParseInt(L"en"); })},
  };
  for (const Case& c : cases) {
    document_.configurations = {Config(L"English", c.language_id)};
    Session().language_id = 7;
    // The error is raised while the dialog handles OK and must leave DoModal and Run as an
    // exception. The id set to 7 before each case then proves that nothing was stored first.
    EXPECT_EQ(ErrorOf([&] { Run(0); }), c.error);
    EXPECT_EQ(Session().language_id, 7);
  }
}

}  // namespace
