// User-defined controls loaded from small control elements: the attributes each type
// reads, its listing text and log line, the load errors, and the enabled and display
// decisions driven by real registry checks under HKCU\Software\Corvane Tests\Controls.
#include <windows.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

#include "config/control.h"
#include "config/control_browse.h"
#include "config/control_checkbox.h"
#include "config/control_edit.h"
#include "config/control_factory.h"
#include "config/control_hyperlink.h"
#include "config/control_image.h"
#include "config/control_label.h"
#include "config/control_license.h"
#include "config/xml_element.h"
#include "installed_check_support.h"
#include "load_element.h"
#include "platform/error.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/singletons.h"

namespace {

// SetPresent and TearDown delete this key with everything under it, so it must stay one that
// belongs to the tests alone. kPresentCheck spells the same path out in XML, and the two have to
// be changed together or the check will look at a key that SetPresent does not write.
const wchar_t kKey[] = L"Software\\Corvane Tests\\Controls";

// The control of a document's root element, made the way a configuration makes it.
// The document is UTF-8 text, as the configuration is.
shared_any<Control> LoadControl(const std::string& xml) {
  // The lambda chooses the class from the root's type attribute, and LoadElement then loads the
  // element into that object. The encoding is passed on explicitly so that non-ASCII text, such as
  // the umlauts in the expansion test, is decoded as UTF-8.
  return LoadElement<Control>(
      xml, [](const TiXmlElement* root) { return CreateControl(XmlAttribute(root, "type")); }, TIXML_ENCODING_UTF8);
}

// Each control class sets its type in its constructor, so the tag tells the class.
template <typename T>
std::shared_ptr<T> LoadAs(const std::string& xml) {
  // A load error is not handled here: it leaves this function as an exception, which the failure
  // tests catch through ErrorOf.
  shared_any<Control> control = LoadControl(xml);
  // static_pointer_cast does no check at run time, so the type has to be compared before it. A
  // default-constructed T supplies the expected value, which means T needs a default constructor.
  // ADD_FAILURE records the mismatch without throwing.
  if (control->type() != T().type()) {
    ADD_FAILURE() << "wrong class for " << xml;
    return nullptr;
  }
  return std::static_pointer_cast<T>(control);
}

class ControlTest : public LoggedTest {
 protected:
  // The registry key and the environment variables outlive a single test in the same process, so
  // they are removed here whichever test set them. A null value deletes an environment variable.
  // The result of RegDeleteTreeW is ignored because many tests do not create the key, and deleting
  // a missing key just returns an error code.
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    SetEnvironmentVariableW(L"CORVANE_CONTROL_TRUE", nullptr);
    SetEnvironmentVariableW(L"CORVANE_CONTROL_SIZE", nullptr);
    SetEnvironmentVariableW(L"CORVANE_CONTROL_ID", nullptr);
    LoggedTest::TearDown();
  }

  // Switches the outcome of kPresentCheck by creating or removing the value it looks for. It can
  // be called repeatedly in either direction: RegCreateKeyExW opens a key that already exists, and
  // deleting an absent one does no harm. An ASSERT that fails in here leaves only this helper, and
  // the calling test goes on.
  static void SetPresent(bool present) {
    if (!present) {
      RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
      return;
    }
    // The handle is closed when key goes out of scope, so no open handle is left when a later call
    // deletes the key.
    KeyHandle key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.receive(), nullptr));
    const wchar_t data[] = L"yes";
    // For REG_SZ the size is counted in bytes and includes the terminating null. The array holds
    // four wide characters of two bytes each, so sizeof gives 8.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key.get(), L"Present", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data));
  }
};

// A check that holds while the test's "Present" value exists.
const std::string kPresentCheck =
    "<installedcheck type=\"check_registry_value\" rootkey=\"HKEY_CURRENT_USER\" "
    "path=\"Software\\Corvane Tests\\Controls\" fieldname=\"Present\" comparison=\"value_exists\"/>";

// The listing serves two expectations: it is the exact result of ToString and, with "Loaded " in
// front, the exact log line.
struct ListingCase {
  const char* xml;
  ControlType type;
  const wchar_t* listing;
};

TEST_F(ControlTest, EachTypeListsItselfAndLogsTheListing) {
  // Some rows pin down edge cases. A missing font_name leaves nothing between "font=" and the
  // size, and a negative size such as -3 is kept as it is. The position "1,2,3" has only three
  // numbers, and the listing then shows zero for all four values, not 1, 2 and 3 with a zero. The
  // image row has no font_size and lists neither text nor font.
  const ListingCase cases[] = {
      {"<control type=\"label\" check=\"enabled\" text=\"Hello\" font_name=\"Tahoma\" font_size=\"8\" "
       "position=\"10,20,300,40\"/>",
       ControlTypeLabel, L"'label' control, text='Hello', font=Tahoma (8 pt.), left=10, top=20, width=300, height=40"},
      {"<control type=\"edit\" check=\"display\" id=\"NAME\" text=\"Name\" font_size=\"-3\"/>", ControlTypeEdit,
       L"'edit' control, id=NAME, text='Name', font= (-3 pt.), left=0, top=0, width=0, height=0"},
      {"<control type=\"checkbox\" check=\"both\" id=\"OPT\" text=\"Option\" font_name=\"Arial\" font_size=\"10\" "
       "position=\"1,2,3\"/>",
       ControlTypeCheckBox,
       L"'checkbox' control, id=OPT, text='Option', font=Arial (10 pt.), left=0, top=0, width=0, height=0"},
      {"<control type=\"browse\" check=\"enabled\" id=\"DIR\" text=\"Folder\" font_size=\"9\" position=\"5,6,7,8\"/>",
       ControlTypeBrowse, L"'browse' control, id=DIR, text='Folder', font= (9 pt.), left=5, top=6, width=7, height=8"},
      {"<control type=\"license\" check=\"enabled\" text=\"I agree\" font_size=\"8\" resource_id=\"LIC\"/>",
       ControlTypeLicense, L"'license' control, text='I agree', font= (8 pt.), left=0, top=0, width=0, height=0"},
      {"<control type=\"hyperlink\" check=\"enabled\" uri=\"http://example.com/\" text=\"Site\" font_size=\"8\"/>",
       ControlTypeHyperlink,
       L"'hyperlink' control, uri=http://example.com/, text='Site', font= (8 pt.), left=0, top=0, width=0, height=0"},
      {"<control type=\"image\" check=\"enabled\" image_file=\"a.bmp\" position=\"1,2,3,4\"/>", ControlTypeImage,
       L"'image' control, left=1, top=2, width=3, height=4"},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.xml);
    shared_any<Control> control = LoadControl(c.xml);
    EXPECT_EQ(c.type, control->type());
    EXPECT_EQ(c.listing, control->ToString());
    // Comparing the whole vector demands exactly one log line for each load. This also relies on
    // TakeLog emptying the log, since otherwise the second case would still see the line of the
    // first.
    EXPECT_EQ(std::vector<std::wstring>{std::wstring(L"Loaded ") + c.listing}, TakeLog());
  }
}

TEST_F(ControlTest, TextsAreStoredAsReadAndExpandedInTheListing) {
  // The size variable must be set before loading, because font_size becomes a number at that
  // point: the text %CORVANE_CONTROL_SIZE% is stored as 12. The id and the texts keep their raw
  // form and are expanded when ToString is called.
  SetEnvironmentVariableW(L"CORVANE_CONTROL_SIZE", L"12");
  SetEnvironmentVariableW(L"CORVANE_CONTROL_ID", L"SHOWN");
  // This is the value that replaces [OPT] in the text, so the listing ends the greeting with "on"
  // while control->text still holds the brackets.
  Session().control_values[L"OPT"] = L"on";
  auto control = LoadAs<ControlCheckBox>(
      u8"<control type=\"checkbox\" check=\"enabled\" id=\"%CORVANE_CONTROL_ID%\" text=\"Gr\u00fc\u00dfe [OPT]\" "
      u8"font_name=\"#APPPATH\" font_size=\"%CORVANE_CONTROL_SIZE%\" checked_value=\"%CORVANE_CONTROL_ID%\"/>");
  EXPECT_EQ(L"%CORVANE_CONTROL_ID%", control->id);
  EXPECT_EQ(L"Gr\u00fc\u00dfe [OPT]", control->text);
  EXPECT_EQ(L"#APPPATH", control->font_name);
  EXPECT_EQ(L"%CORVANE_CONTROL_ID%", control->checked_value);
  EXPECT_EQ(12, control->font_size);
  const std::wstring listing = control->ToString();
  // The expansion of #APPPATH depends on where the test program runs, so the listing cannot be
  // compared as a whole. The part before the font name and the part after it are matched exactly,
  // and for the name itself it is only checked that the placeholder is gone.
  EXPECT_TRUE(StartsWith(listing, L"'checkbox' control, id=SHOWN, text='Gr\u00fc\u00dfe on', font="))
      << WideToAnsi(listing);
  EXPECT_EQ(std::wstring::npos, listing.find(L"#APPPATH")) << WideToAnsi(listing);
  EXPECT_TRUE(EndsWith(listing, L" (12 pt.), left=0, top=0, width=0, height=0")) << WideToAnsi(listing);
}

TEST_F(ControlTest, TypeAttributesAndTheirDefaults) {
  // With the attributes left out, three of the four browse flags are true and allow_edit is false.
  // A default changed in the class would alter existing configurations that omit the attribute,
  // and these lines would show it.
  auto bare_browse = LoadAs<ControlBrowse>("<control type=\"browse\" check=\"enabled\" font_size=\"8\"/>");
  EXPECT_TRUE(bare_browse->folders_only);
  EXPECT_TRUE(bare_browse->must_exist);
  EXPECT_TRUE(bare_browse->hide_readonly);
  EXPECT_FALSE(bare_browse->allow_edit);
  EXPECT_EQ(L"", bare_browse->id);

  // Each flag is given the opposite of its default, so a flag that was not read at all would fail
  // here. The spellings "FALSE" and "False" also show that the case of a boolean does not matter.
  auto browse = LoadAs<ControlBrowse>(
      "<control type=\"browse\" check=\"enabled\" font_size=\"8\" id=\"P\" filter=\"*.txt|*.txt\" button_text=\"...\" "
      "folders_only=\"false\" must_exist=\"FALSE\" hide_readonly=\"False\" allow_edit=\"true\"/>");
  EXPECT_EQ(L"P", browse->id);
  EXPECT_EQ(L"*.txt|*.txt", browse->filter);
  EXPECT_EQ(L"...", browse->button_text);
  EXPECT_FALSE(browse->folders_only);
  EXPECT_FALSE(browse->must_exist);
  EXPECT_FALSE(browse->hide_readonly);
  EXPECT_TRUE(browse->allow_edit);

  auto bare_box = LoadAs<ControlCheckBox>("<control type=\"checkbox\" check=\"enabled\" font_size=\"8\"/>");
  EXPECT_FALSE(bare_box->checked);
  auto box = LoadAs<ControlCheckBox>(
      "<control type=\"checkbox\" check=\"enabled\" font_size=\"8\" checked=\"TRUE\" id=\"X\" checked_value=\"1\" "
      "unchecked_value=\"0\"/>");
  EXPECT_TRUE(box->checked);
  EXPECT_EQ(L"1", box->checked_value);
  EXPECT_EQ(L"0", box->unchecked_value);

  // The file path keeps its #TEMPPATH placeholder after loading, like the other texts, so whoever
  // uses license_file has to expand it first.
  auto license = LoadAs<ControlLicense>(
      "<control type=\"license\" check=\"enabled\" font_size=\"8\" resource_id=\"RES_LICENSE\" "
      "license_file=\"#TEMPPATH\\l.txt\" accept_message=\"Please accept\" accepted=\"true\"/>");
  EXPECT_EQ(L"RES_LICENSE", license->resource_id);
  EXPECT_EQ(L"#TEMPPATH\\l.txt", license->license_file);
  EXPECT_EQ(L"Please accept", license->accept_message);
  EXPECT_TRUE(license->accepted);
  EXPECT_FALSE(LoadAs<ControlLicense>("<control type=\"license\" check=\"enabled\" font_size=\"8\"/>")->accepted);

  // An image loads without font_size, which the other types in these tests always supply. The
  // attributes shared by all types, here check and has_value_disabled, are still read for it.
  auto image = LoadAs<ControlImage>(
      "<control type=\"image\" check=\"both\" resource_id=\"RES_PIC\" image_file=\"p.bmp\" center=\"true\" "
      "has_value_disabled=\"true\"/>");
  EXPECT_EQ(L"RES_PIC", image->resource_id);
  EXPECT_EQ(L"p.bmp", image->image_file);
  EXPECT_TRUE(image->center);
  EXPECT_TRUE(image->has_value_disabled);
  EXPECT_EQ(ControlCheckBoth, image->check);
  EXPECT_FALSE(LoadAs<ControlImage>("<control type=\"image\" check=\"enabled\"/>")->center);

  EXPECT_EQ(L"mailto:a@b.c", LoadAs<ControlHyperlink>(
                                 "<control type=\"hyperlink\" check=\"enabled\" font_size=\"8\" uri=\"mailto:a@b.c\"/>")
                                 ->uri);
  EXPECT_EQ(L"E", LoadAs<ControlEdit>("<control type=\"edit\" check=\"enabled\" font_size=\"8\" id=\"E\"/>")->id);
}

TEST_F(ControlTest, TypeBooleansAreExpandedButTheCommonOnesAreNot) {
  // One variable holding "true" is used in all three places, so the different outcomes come from
  // the attribute and not from the value.
  SetEnvironmentVariableW(L"CORVANE_CONTROL_TRUE", L"true");
  auto box = LoadAs<ControlCheckBox>(
      "<control type=\"checkbox\" check=\"enabled\" font_size=\"8\" checked=\"%CORVANE_CONTROL_TRUE%\"/>");
  EXPECT_TRUE(box->checked);
  EXPECT_TRUE(
      LoadAs<ControlImage>("<control type=\"image\" check=\"enabled\" center=\"%CORVANE_CONTROL_TRUE%\"/>")->center);
  // The common attribute enabled is parsed as written. The message quotes the unexpanded
  // %CORVANE_CONTROL_TRUE%, which shows that the percent signs reached the boolean parser.
  EXPECT_EQ(L"Invalid boolean value: %CORVANE_CONTROL_TRUE%", ErrorOf([] {
              LoadControl("<control type=\"image\" check=\"enabled\" enabled=\"%CORVANE_CONTROL_TRUE%\"/>");
            }));
}

struct FailureCase {
  const char* xml;
  const wchar_t* message;
};

TEST_F(ControlTest, LoadFailures) {
  // The type and check values are matched exactly: "Label", "Both" and " display" with its leading
  // space are all refused, although booleans ignore case. A missing type or check behaves like an
  // empty one, so the message ends in nothing or in ''. The size 99999999999 is made of digits
  // only but exceeds the 32-bit maximum of 2147483647, and it is reported as invalid instead of
  // being cut down.
  const FailureCase cases[] = {
      {"<control type=\"Label\" check=\"enabled\" font_size=\"8\"/>", L"Unsupported control type: Label"},
      {"<control check=\"enabled\" font_size=\"8\"/>", L"Unsupported control type: "},
      {"<control type=\"label\" font_size=\"8\"/>", L"Invalid control check value ''"},
      {"<control type=\"label\" check=\"Both\" font_size=\"8\"/>", L"Invalid control check value 'Both'"},
      {"<control type=\"image\" check=\" display\"/>", L"Invalid control check value ' display'"},
      {"<control type=\"label\" check=\"enabled\"/>", L"Missing number"},
      {"<control type=\"label\" check=\"enabled\" font_size=\"8.5\"/>", L"Invalid number: 8.5"},
      {"<control type=\"label\" check=\"enabled\" font_size=\"99999999999\"/>", L"Invalid number: 99999999999"},
      {"<control type=\"label\" check=\"enabled\" font_size=\"8\" enabled=\"#X\"/>", L"Invalid boolean value: #X"},
      {"<control type=\"edit\" check=\"enabled\" font_size=\"8\" display_install=\"yes\"/>",
       L"Invalid boolean value: yes"},
      {"<control type=\"edit\" check=\"enabled\" font_size=\"8\" has_value_disabled=\"1\"/>",
       L"Invalid boolean value: 1"},
      {"<control type=\"browse\" check=\"enabled\" font_size=\"8\" must_exist=\"no\"/>", L"Invalid boolean value: no"},
      {"<control type=\"image\" check=\"enabled\"><component/></control>", L"Unexpected node 'component'"},
      {"<control type=\"image\" check=\"enabled\"><installedcheck type=\"check_nothing\"/></control>",
       L"Invalid installed check type 'check_nothing'"},
      // The type's own attributes come first: a bad one wins over a missing check.
      {"<control type=\"checkbox\" font_size=\"8\" checked=\"maybe\"/>", L"Invalid boolean value: maybe"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.xml);
    // The control is built inside the lambda and dropped there, since only the message of the
    // exception counts. A load that succeeded would not give the expected text and would fail the
    // comparison.
    EXPECT_EQ(c.message, ErrorOf([&] { LoadControl(c.xml); }));
  }
  // A control that fails logs no "Loaded" line.
  for (const std::wstring& line : TakeLog()) EXPECT_FALSE(StartsWith(line, L"Loaded '")) << WideToAnsi(line);
}

TEST_F(ControlTest, ChildrenAreLoadedInOrderAndOtherNodesSkipped) {
  // The text and the comment in front of the checks are there to be ignored. An unknown element in
  // the same place is an error, as the 'component' row of LoadFailures shows.
  auto control = LoadControl("<control type=\"image\" check=\"both\" position=\"1,2,3,4\">text<!-- note -->" +
                             kPresentCheck + "<installedcheckoperator type=\"Not\">" + kPresentCheck +
                             "</installedcheckoperator>"
                             "</control>");
  // The count is two, not three: the check inside the operator belongs to the operator and not to
  // the control.
  ASSERT_EQ(2u, control->installedchecks.size());
  // The plain check, the operator's own check, the operator, then the control.
  const std::vector<std::wstring> log = TakeLog();
  ASSERT_EQ(4u, log.size());
  EXPECT_TRUE(StartsWith(log[0], L"Loaded 'registry'")) << WideToAnsi(log[0]);
  EXPECT_EQ(L"Loaded 'Not' installed check operator", log[2]);
  // The control logs its line after its children have loaded, so it comes last. Code that looks
  // for a control's line in the log cannot expect it in front of those of its checks.
  EXPECT_EQ(L"Loaded 'image' control, left=1, top=2, width=3, height=4", log.back());
}

TEST_F(ControlTest, WithoutTheBooleansAControlIsNeitherEnabledNorShown) {
  // The three flags enabled, display_install and display_uninstall are left out and all count as
  // false. Without any check to fail, the false results below can only come from the flags.
  auto control = LoadControl("<control type=\"label\" check=\"enabled\" font_size=\"8\"/>");
  EXPECT_FALSE(control->IsEnabled());
  Session().sequence = SequenceInstall;
  EXPECT_FALSE(control->IsDisplayed());
  Session().sequence = SequenceUninstall;
  EXPECT_FALSE(control->IsDisplayed());
}

// The fields up to sequence are the input and the last two the expected results. Here enabled is
// the attribute in the XML, whereas is_enabled is the answer of IsEnabled once the checks have had
// their say.
struct DecisionCase {
  const char* check;
  bool enabled;
  bool check_holds;
  bool display_install;
  bool display_uninstall;
  InstallSequence sequence;
  bool is_enabled;
  bool is_displayed;
};

TEST_F(ControlTest, EnabledAndDisplayedFollowTheCheckKind) {
  // A state is true only if its flag is true and, where the check kind covers that state, the
  // checks hold as well. Take the second row: enabled is true but the registry value is absent, so
  // IsEnabled gives false. The kind "enabled" does not cover the display, so display_install alone
  // decides and IsDisplayed gives true.
  const DecisionCase cases[] = {
      // "enabled": the checks decide the enabled state only.
      {"enabled", true, true, true, false, SequenceInstall, true, true},
      {"enabled", true, false, true, false, SequenceInstall, false, true},
      {"enabled", false, true, true, false, SequenceInstall, false, true},
      {"enabled", true, false, false, false, SequenceInstall, false, false},
      // "display": the checks decide the display only.
      {"display", true, false, true, true, SequenceInstall, true, false},
      {"display", true, true, true, true, SequenceInstall, true, true},
      {"display", false, true, true, false, SequenceInstall, false, true},
      // "both".
      {"both", true, true, true, true, SequenceInstall, true, true},
      {"both", true, false, true, true, SequenceInstall, false, false},
      {"both", false, true, true, true, SequenceInstall, false, true},
      // The sequence picks the display flag before any check is asked.
      {"both", true, true, true, false, SequenceUninstall, true, false},
      {"both", true, true, false, true, SequenceUninstall, true, true},
      {"both", true, true, false, true, SequenceInstall, true, false},
      {"both", true, false, false, true, SequenceUninstall, false, false},
  };
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.check << " enabled=" << c.enabled << " holds=" << c.check_holds
                                      << " install=" << c.display_install << " uninstall=" << c.display_uninstall
                                      << " sequence=" << c.sequence);
    // The registry is set again for each row because the previous row may have left the value in
    // the opposite state.
    SetPresent(c.check_holds);
    auto control = LoadControl(std::string("<control type=\"checkbox\" font_size=\"8\" check=\"") + c.check +
                               "\" enabled=\"" + (c.enabled ? "true" : "false") + "\" display_install=\"" +
                               (c.display_install ? "true" : "false") + "\" display_uninstall=\"" +
                               (c.display_uninstall ? "true" : "false") + "\">" + kPresentCheck + "</control>");
    // The sequence is session state shared by all controls and not part of the control, so it has
    // to be set before IsDisplayed is asked.
    Session().sequence = c.sequence;
    EXPECT_EQ(c.is_enabled, control->IsEnabled());
    EXPECT_EQ(c.is_displayed, control->IsDisplayed());
  }
}

TEST_F(ControlTest, ChecksAreAskedAgainOnEveryDecision) {
  SetPresent(false);
  auto control = LoadControl(
      "<control type=\"edit\" font_size=\"8\" check=\"both\" enabled=\"true\" "
      "display_install=\"true\">" +
      kPresentCheck + "</control>");
  // The same control object is asked before and after the registry changes. If either answer were
  // kept from the load or from the first call, the second pair of expectations would still see
  // false.
  Session().sequence = SequenceInstall;
  EXPECT_FALSE(control->IsEnabled());
  EXPECT_FALSE(control->IsDisplayed());
  SetPresent(true);
  EXPECT_TRUE(control->IsEnabled());
  EXPECT_TRUE(control->IsDisplayed());
}

TEST_F(ControlTest, AllChecksMustHoldAndTheFirstFailureEndsTheEvaluation) {
  SetPresent(true);
  // The second check is an operator whose type is only checked when it is evaluated.
  const std::string bad_operator = "<installedcheckoperator type=\"Xor\"/>";
  // The value exists, so the inner check holds and Not turns it into a failure. Evaluation ends
  // there: both calls return false and the Xor operator behind it raises no error. Loading
  // succeeds too, since the operator's type is not examined at that point.
  auto stops = LoadControl(
      "<control type=\"image\" check=\"both\" enabled=\"true\" display_install=\"true\">"
      "<installedcheckoperator type=\"Not\">" +
      kPresentCheck + "</installedcheckoperator>" + bad_operator + "</control>");
  Session().sequence = SequenceInstall;
  EXPECT_FALSE(stops->IsEnabled());
  EXPECT_FALSE(stops->IsDisplayed());

  // Here the first check holds, so evaluation moves on to the Xor operator and IsEnabled throws.
  // Without this counterpart, the test above could pass merely because the bad operator did no
  // harm when reached.
  auto reaches = LoadControl("<control type=\"image\" check=\"both\" enabled=\"true\" display_install=\"true\">" +
                             kPresentCheck + bad_operator + "</control>");
  EXPECT_EQ(L"Invalid check operator \"Xor\"", ErrorOf([&] { reaches->IsEnabled(); }));
}

}  // namespace
