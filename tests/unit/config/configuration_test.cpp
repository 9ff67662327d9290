// Configurations: positions, the attributes of an install configuration, the default
// button, the cab folder each configuration keeps, languages, and which configurations fit
// the machine in which order.
#include <windows.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/install_configuration.h"
#include "config/installed_check_support.h"
#include "config/position.h"
#include "load_element.h"
#include "platform/os_info.h"
#include "session/session.h"

namespace {

shared_any<InstallConfiguration> LoadInstall(const std::string& xml) { return LoadElement<InstallConfiguration>(xml); }

// The environment belongs to the whole process, so a value set by one test would still be there
// for the next. The tests of this class share the one variable name that is removed after each of
// them; a test that needs another variable has to add its removal here.
class ConfigurationTest : public LoggedTest {
 protected:
  void TearDown() override {
    // A null value deletes the variable, which is different from setting it to empty text.
    SetEnvironmentVariableW(L"CORVANE_TEST_VALUE", nullptr);
    LoggedTest::TearDown();
  }
};

}  // namespace

// Parsing is all or nothing on the number of pieces, but lenient within each piece. With fewer
// than four pieces the whole position is zero, so "10,20,300" does not keep its first three
// numbers. Within a piece, leading blanks and a sign are accepted, digits are read up to the first
// other character, and a piece without digits counts as 0: " -5,+7, 8px,x" gives -5, 7, 8 and 0.
TEST(Position, Parse) {
  struct Case {
    const wchar_t* text;
    // Filled by position in the order left, top, width, height, so the order of the members of
    // Position matters to every row below.
    Position expected;
  } cases[] = {
      {L"10,20,300,400", {10, 20, 300, 400}},
      {L"10,20,300", {0, 0, 0, 0}},
      {L"", {0, 0, 0, 0}},
      // The fourth piece keeps the further commas and reads up to the first of them.
      {L"10,20,300,400,500", {10, 20, 300, 400}},
      {L"0,0,300,400", {0, 0, 300, 400}},
      {L" -5,+7, 8px,x", {-5, 7, 8, 0}},
      {L"a,b,c,d", {0, 0, 0, 0}},
      {L",,,", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The expectations do not end the loop when they fail, so the trace is what tells which row a
    // failure belongs to.
    SCOPED_TRACE(WideToAnsi(c.text));
    Position position = ParsePosition(c.text);
    EXPECT_EQ(c.expected.left, position.left);
    EXPECT_EQ(c.expected.top, position.top);
    EXPECT_EQ(c.expected.width, position.width);
    EXPECT_EQ(c.expected.height, position.height);
  }
  // Negative and zero values are printed as they are. The parentheses around the braced value are
  // needed because the preprocessor would otherwise split the macro's arguments at the commas
  // inside the braces.
  EXPECT_EQ(L"left=10, top=-20, width=300, height=0", (Position{10, -20, 300, 0}).ToString());
}

// The smallest element that loads shows what a missing attribute means. A missing bound is -1 and
// not 0, and the two supports flags start as true, so a configuration takes part in both sequences
// unless it says otherwise.
TEST_F(ConfigurationTest, Defaults) {
  auto configuration = LoadInstall("<configuration type=\"install\" />");
  EXPECT_EQ(configuration_install, configuration->type);
  EXPECT_EQ(-1, configuration->os_filter_min);
  EXPECT_EQ(-1, configuration->os_filter_max);
  EXPECT_TRUE(configuration->supports_install);
  EXPECT_TRUE(configuration->supports_uninstall);
  // No attribute leaves the button's text empty, and empty text selects cancel, the same result
  // the DefaultButton test gets from an attribute that is present but empty.
  EXPECT_EQ(default_button_cancel, configuration->GetDialogDefaultButton());
  EXPECT_EQ(L"", configuration->cab_path);
  EXPECT_EQ(L"left=0, top=0, width=0, height=0", configuration->dialog_position.ToString());
  EXPECT_EQ(L"", configuration->dialog_caption);
}

// Every attribute by its name: a misspelt name in the loader leaves its member at the default.
TEST_F(ConfigurationTest, EveryAttributeReachesItsMember) {
  using Text = std::wstring InstallConfiguration::*;
  using Flag = bool InstallConfiguration::*;
  using Place = Position InstallConfiguration::*;
  const std::pair<const char*, Text> texts[] = {
      {"dialog_caption", &InstallConfiguration::dialog_caption},
      {"dialog_message", &InstallConfiguration::dialog_message},
      {"dialog_message_uninstall", &InstallConfiguration::dialog_message_uninstall},
      {"dialog_bitmap", &InstallConfiguration::dialog_bitmap},
      {"skip_caption", &InstallConfiguration::skip_caption},
      {"install_caption", &InstallConfiguration::install_caption},
      {"uninstall_caption", &InstallConfiguration::uninstall_caption},
      {"cancel_caption", &InstallConfiguration::cancel_caption},
      {"status_installed", &InstallConfiguration::status_installed},
      {"status_notinstalled", &InstallConfiguration::status_notinstalled},
      {"failed_exec_command_continue", &InstallConfiguration::failed_exec_command_continue},
      {"installation_completed", &InstallConfiguration::installation_completed},
      {"uninstallation_completed", &InstallConfiguration::uninstallation_completed},
      {"installation_none", &InstallConfiguration::installation_none},
      {"uninstallation_none", &InstallConfiguration::uninstallation_none},
      {"reboot_required", &InstallConfiguration::reboot_required},
      {"installing_component_wait", &InstallConfiguration::installing_component_wait},
      {"uninstalling_component_wait", &InstallConfiguration::uninstalling_component_wait},
      {"dialog_otherinfo_caption", &InstallConfiguration::dialog_otherinfo_caption},
      {"dialog_otherinfo_link", &InstallConfiguration::dialog_otherinfo_link},
      {"cab_dialog_caption", &InstallConfiguration::cab_dialog_caption},
      {"cab_dialog_message", &InstallConfiguration::cab_dialog_message},
      {"cab_cancelled_message", &InstallConfiguration::cab_cancelled_message},
      {"cab_path", &InstallConfiguration::cab_path},
      {"reboot_cmd", &InstallConfiguration::reboot_cmd},
      {"dialog_default_button", &InstallConfiguration::dialog_default_button},
      {"lcid_filter", &InstallConfiguration::lcid_filter},
      {"language", &InstallConfiguration::language},
      {"language_id", &InstallConfiguration::language_id},
      {"os_filter", &InstallConfiguration::os_filter},
      {"processor_architecture_filter", &InstallConfiguration::processor_architecture_filter},
  };
  const std::pair<const char*, Flag> flags[] = {
      {"must_reboot_required", &InstallConfiguration::must_reboot_required},
      {"wait_for_complete_command", &InstallConfiguration::wait_for_complete_command},
      {"auto_close_if_installed", &InstallConfiguration::auto_close_if_installed},
      {"auto_close_on_error", &InstallConfiguration::auto_close_on_error},
      {"reload_on_error", &InstallConfiguration::reload_on_error},
      {"dialog_show_installed", &InstallConfiguration::dialog_show_installed},
      {"dialog_show_uninstalled", &InstallConfiguration::dialog_show_uninstalled},
      {"dialog_show_required", &InstallConfiguration::dialog_show_required},
      {"cab_path_autodelete", &InstallConfiguration::cab_path_autodelete},
      {"auto_start", &InstallConfiguration::auto_start},
      {"auto_continue_on_reboot", &InstallConfiguration::auto_continue_on_reboot},
      {"show_progress_dialog", &InstallConfiguration::show_progress_dialog},
      {"show_cab_dialog", &InstallConfiguration::show_cab_dialog},
      {"supports_install", &InstallConfiguration::supports_install},
      {"supports_uninstall", &InstallConfiguration::supports_uninstall},
  };
  const std::pair<const char*, Place> places[] = {
      {"dialog_position", &InstallConfiguration::dialog_position},
      {"dialog_components_list_position", &InstallConfiguration::dialog_components_list_position},
      {"dialog_message_position", &InstallConfiguration::dialog_message_position},
      {"dialog_bitmap_position", &InstallConfiguration::dialog_bitmap_position},
      {"dialog_otherinfo_link_position", &InstallConfiguration::dialog_otherinfo_link_position},
      {"dialog_osinfo_position", &InstallConfiguration::dialog_osinfo_position},
      {"dialog_install_button_position", &InstallConfiguration::dialog_install_button_position},
      {"dialog_cancel_button_position", &InstallConfiguration::dialog_cancel_button_position},
      {"dialog_skip_button_position", &InstallConfiguration::dialog_skip_button_position},
  };
  const InstallConfiguration defaults;
  for (const auto& text : texts) {
    SCOPED_TRACE(text.first);
    auto loaded = LoadInstall(std::string("<configuration type=\"install\" ") + text.first + "=\"%NOT_EXPANDED%\" />");
    EXPECT_EQ(L"%NOT_EXPANDED%", (*loaded).*text.second);
  }
  // Booleans are expanded before they are parsed.
  for (const auto& flag : flags) {
    SCOPED_TRACE(flag.first);
    SetEnvironmentVariableW(L"CORVANE_TEST_VALUE", defaults.*flag.second ? L"False" : L"TRUE");
    auto loaded =
        LoadInstall(std::string("<configuration type=\"install\" ") + flag.first + "=\"%CORVANE_TEST_VALUE%\" />");
    EXPECT_NE(defaults.*flag.second, (*loaded).*flag.second);
  }
  for (const auto& place : places) {
    SCOPED_TRACE(place.first);
    auto loaded = LoadInstall(std::string("<configuration type=\"install\" ") + place.first + "=\"1,2,3,4\" />");
    EXPECT_EQ(L"left=1, top=2, width=3, height=4", ((*loaded).*place.second).ToString());
  }
  auto complete = LoadInstall(
      "<configuration type=\"install\" complete_command=\"%F%\" complete_command_silent=\"%S%\" "
      "complete_command_basic=\"%B%\" />");
  EXPECT_EQ(L"%F% %S% %B%", complete->complete_command.full + L" " + complete->complete_command.silent + L" " +
                                complete->complete_command.basic);
  auto bounds = LoadInstall("<configuration type=\"install\" os_filter_min=\"winXPsp2\" os_filter_max=\"win7\" />");
  EXPECT_EQ(OsCodeFromName(L"winXPsp2"), bounds->os_filter_min);
  EXPECT_EQ(OsCodeFromName(L"win7"), bounds->os_filter_max);
}

// Each of these is found during the load itself, so no configuration is returned. The node's name
// is checked, a bound must be a known system name, and a boolean must be a spelling of true or
// false: "yes" and "maybe" are errors and do not count as false.
TEST_F(ConfigurationTest, LoadErrors) {
  struct Case {
    const char* xml;
    const wchar_t* message;
  } cases[] = {
      {"<component type=\"install\" />", L"Expected 'configuration' node, got 'component'"},
      {"<configuration type=\"install\" os_filter_max=\"winXP2\" />", L"Unsupported operating system code: winXP2"},
      {"<configuration type=\"install\" supports_uninstall=\"maybe\" />", L"Invalid boolean value: maybe"},
      {"<configuration type=\"install\" show_cab_dialog=\"yes\" />", L"Invalid boolean value: yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(c.message, ErrorOf([&] { LoadInstall(c.xml); }));
  }
  // Load is called directly because LoadInstall takes its element from a parsed document. With no
  // element there is no name to report, so the message ends before the "got" part.
  InstallConfiguration configuration;
  EXPECT_EQ(L"Expected 'configuration' node", ErrorOf([&] { configuration.Load(nullptr); }));
}

TEST_F(ConfigurationTest, DefaultButton) {
  struct Case {
    const char* value;
    DefaultButton button;
  } cases[] = {
      {"", default_button_cancel},         {"cancel", default_button_cancel},
      {"install", default_button_install}, {"uninstall", default_button_uninstall},
      {"skip", default_button_skip},       {"%CORVANE_TEST_VALUE%", default_button_skip},
  };
  SetEnvironmentVariableW(L"CORVANE_TEST_VALUE", L"skip");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto configuration =
        LoadInstall(std::string("<configuration type=\"install\" dialog_default_button=\"") + c.value + "\" />");
    EXPECT_EQ(c.button, configuration->GetDialogDefaultButton());
  }
  // Known only when the dialog is set up: the load itself accepts the text.
  for (const char* bad : {"Install", "ok", "remove"}) {
    auto configuration =
        LoadInstall(std::string("<configuration type=\"install\" dialog_default_button=\"") + bad + "\" />");
    EXPECT_EQ(L"Invalid button: " + AnsiToWide(bad), ErrorOf([&] { configuration->GetDialogDefaultButton(); }));
  }
}

// Each configuration keeps its own cab folder, expanded once when loaded; loading
// another one changes neither it nor the session's (the driver sets that per run).
TEST_F(ConfigurationTest, EachConfigurationKeepsItsCabFolder) {
  SetEnvironmentVariableW(L"CORVANE_TEST_VALUE", L"C:\\Cabs");
  auto first = LoadInstall("<configuration type=\"install\" cab_path=\"%CORVANE_TEST_VALUE%\\first\" />");
  auto second = LoadInstall("<configuration type=\"install\" cab_path=\"%CORVANE_TEST_VALUE%\\second\" />");
  auto none = LoadInstall("<configuration type=\"install\" />");
  EXPECT_EQ(L"C:\\Cabs\\first", first->cab_folder);
  EXPECT_EQ(L"C:\\Cabs\\second", second->cab_folder);
  EXPECT_EQ(L"", none->cab_folder);
  EXPECT_EQ(L"", Session().cab_path);
  // The configuration keeps its text as read.
  EXPECT_EQ(L"%CORVANE_TEST_VALUE%\\first", first->cab_path);
}

TEST_F(ConfigurationTest, LoadLogLine) {
  SetEnvironmentVariableW(L"CORVANE_TEST_VALUE", L"1033");
  LoadInstall(
      "<configuration type=\"install\" lcid_filter=\"%CORVANE_TEST_VALUE%\" os_filter_min=\"winXPsp3\""
      " processor_architecture_filter=\"x86,x64\" />");
  LoadInstall("<configuration type=\"install\" os_filter=\"win7\" />");
  EXPECT_EQ((std::vector<std::wstring>{
                L"Loaded 0 component(s) from configuration type=1 (lcid_filter=1033, os_filter=, "
                L"os_filter_min=Windows XP Sp3, os_filter_max=, processor_architecture_filter=x86,x64)",
                L"Loaded 0 component(s) from configuration type=1 (lcid_filter=, os_filter=win7, "
                L"os_filter_min=, os_filter_max=, processor_architecture_filter=)",
            }),
            TakeLog());
}

// The sources are tried in a fixed order: language, then language_id, then lcid_filter, then the
// user's LCID. In the third row language_id 1036 and lcid_filter 1031 are both present and 1036
// wins; with the filter alone, its text is the answer.
TEST_F(ConfigurationTest, Language) {
  SetEnvironmentVariableW(L"CORVANE_TEST_VALUE", L"Deutsch");
  struct Case {
    const char* attributes;
    // A string object and not a pointer, because the last row is computed at run time and a
    // pointer into that temporary would dangle.
    std::wstring language;
  } cases[] = {
      {"language=\"English\" language_id=\"1033\" lcid_filter=\"1031\"", L"English"},
      {"language=\"%CORVANE_TEST_VALUE%\"", L"Deutsch"},
      {"language_id=\"1036\" lcid_filter=\"1031\"", L"1036"},
      {"lcid_filter=\"1033\"", L"1033"},
      {"", std::to_wstring(GetLcid(kLcidUser))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    auto configuration = LoadInstall(std::string("<configuration type=\"install\" ") + c.attributes + " />");
    EXPECT_EQ(c.language, configuration->GetLanguage());
  }
}

TEST_F(ConfigurationTest, IsSupportedByEachFilter) {
  // The architecture rows are built from the name of the machine that runs the test, so the plain
  // one fits and the one with "!" does not, whatever that machine is.
  const std::string machine = WideToAnsi(ProcessorArchitectureName(GetProcessorArchitecture()));
  struct Case {
    // Owns its text because two rows are put together at run time.
    std::string attributes;
    bool supported;
  } cases[] = {
      {"", true},
      {"lcid_filter=\"1033\"", true},
      {"lcid_filter=\"1031,1036\"", false},
      {"lcid_filter=\"!1033\"", false},
      {"processor_architecture_filter=\"" + machine + "\"", true},
      {"processor_architecture_filter=\"!" + machine + "\"", false},
      {"os_filter_min=\"win95\"", true},
      {"os_filter_max=\"winXP\"", false},
      {"supports_install=\"false\" supports_uninstall=\"false\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    auto configuration = LoadInstall("<configuration type=\"install\" " + c.attributes + " />");
    // The LCID is passed in, so the language rows do not depend on the user's settings: 1033
    // passes its own filter, is not in "1031,1036", and is excluded by "!1033". The last row shows
    // that this method ignores the two supports flags, so a caller that cares about them has to
    // look at them itself.
    EXPECT_EQ(c.supported, configuration->IsSupported(1033));
  }
}

// One document is queried with several LCIDs and both sequences. The one-letter languages turn a
// list of configurations into a short word, so that the choice and its order are compared
// together. E has an upper bound of Windows XP and is expected in none of the results.
TEST_F(ConfigurationTest, SupportedConfigurationsInSequenceOrder) {
  ConfigFile file;
  const std::string document =
      "<configurations lcid_type=\"User\">"
      "<configuration type=\"install\" language=\"A\" lcid_filter=\"1033\" />"
      "<configuration type=\"install\" language=\"B\" />"
      "<configuration type=\"install\" language=\"C\" lcid_filter=\"!1033\" />"
      "<configuration type=\"install\" language=\"D\" lcid_filter=\"1031,1033\" />"
      "<configuration type=\"install\" language=\"E\" os_filter_max=\"winXP\" />"
      "</configurations>";
  TiXmlDocument parsed;
  parsed.Parse(document.c_str());
  file.Load(parsed.RootElement());
  // Joins the languages in the order in which the configurations are returned. Each call also
  // writes one log line, and the checks at the end of the test count on the number of calls made.
  auto names = [&](uint32_t lcid, InstallSequence sequence) {
    std::wstring text;
    for (const auto& configuration : file.GetSupportedConfigurations(lcid, sequence)) text += configuration->language;
    return text;
  };
  // For 1033, A lists it, B has no filter and D lists it among others, while C excludes it.
  EXPECT_EQ(L"ABD", names(1033, SequenceInstall));
  // The same three configurations in reverse: uninstalling goes through the document from its end.
  EXPECT_EQ(L"DBA", names(1033, SequenceUninstall));
  // 1031 drops A, lets C in because it is not 1033, and keeps D, which lists it.
  EXPECT_EQ(L"BCD", names(1031, SequenceInstall));
  EXPECT_EQ(L"DCB", names(1031, SequenceUninstall));
  EXPECT_EQ(L"BC", names(1036, SequenceInstall));
  // 0 stands for the LCID of the document's type.
  const uint32_t user = GetLcid(kLcidUser);
  // Compares two results instead of naming letters, since the user's LCID differs between
  // machines.
  EXPECT_EQ(names(user, SequenceInstall), names(0, SequenceInstall));
  // A sequence outside the two fails even when nothing would fit.
  EXPECT_EQ(L"Unsupported install sequence: 7.",
            ErrorOf([&] { file.GetSupportedConfigurations(1, static_cast<InstallSequence>(7)); }));
  std::vector<std::wstring> log = TakeLog();
  // Removes the line left by the call that failed, so that the last line is that of the names call
  // made just before it.
  log.pop_back();
  // The last two calls passed the user's LCID and 0, and both appear with the user's LCID: 0 is
  // replaced before the line is written.
  EXPECT_EQ(L"-- Loading supported configurations (lcid=" + std::to_wstring(user) + L")", log.back());
  // Seven names calls come before the failing one: five with fixed numbers and two for the
  // comparison with 0. With the failing line removed, the seventh line from the end belongs to the
  // first call. Adding or removing a names call above changes this index.
  EXPECT_EQ(L"-- Loading supported configurations (lcid=1033)", log[log.size() - 7]);
}

TEST_F(ConfigurationTest, ListingText) {
  auto configuration = LoadInstall(
      "<configuration type=\"install\" language=\"English\" processor_architecture_filter=\"x86\""
      " os_filter=\"winXP,win7\" />");
  // The argument is the indent in blanks. A filter that is not set is left out, as lcid_filter is
  // here. The first line break ends the heading and the second closes the listing; the components
  // would stand between them.
  EXPECT_EQ(L"  Install, lang=English, pa=x86, os=winXP,win7\r\n\r\n", configuration->ToString(2));
}

TEST_F(ConfigurationTest, ComponentsAndControlsInDocumentOrder) {
  auto configuration = LoadInstall(
      "<configuration type=\"install\">"
      "<control type=\"label\" check=\"enabled\" font_size=\"8\" text=\"Before\" />"
      "<component type=\"cmd\" id=\"first\" display_name=\"First\" command=\"cmd /c exit 0\" />"
      "<!-- stray children have no effect -->"
      "<embedfile sourcefilepath=\"ignored.txt\" />"
      "<component type=\"cmd\" id=\"second\" display_name=\"Second\" command=\"cmd /c exit 1\" />"
      "<control type=\"edit\" check=\"enabled\" font_size=\"8\" id=\"name\" />"
      "</configuration>");
  ASSERT_EQ(2u, configuration->components.size());
  EXPECT_EQ(L"first", configuration->components[0]->id);
  EXPECT_EQ(L"second", configuration->components[1]->id);
  ASSERT_EQ(2u, configuration->controls.size());
  EXPECT_EQ(
      L"Install, lang=" + configuration->GetLanguage() + L"\r\n" + configuration->components.ToString(1) + L"\r\n",
      configuration->ToString(0));
  EXPECT_TRUE(StartsWith(configuration->components.ToString(1), L" first, display_name='First'"));
  std::vector<std::wstring> log = TakeLog();
  EXPECT_TRUE(StartsWith(log.back(), L"Loaded 2 component(s) from configuration type=1 (")) << Lines(log);
}

TEST_F(ConfigurationTest, UnsupportedChildTypes) {
  struct Case {
    const char* child;
    const wchar_t* message;
  } cases[] = {
      {"<component type=\"MSI\" />", L"Unsupported component type: MSI"},
      {"<component />", L"Unsupported component type: "},
      {"<control type=\"button\" />", L"Unsupported control type: button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    EXPECT_EQ(c.message, ErrorOf([&] {
                LoadInstall(std::string("<configuration type=\"install\">") + c.child + "</configuration>");
              }));
  }
}
