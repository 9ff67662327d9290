// What every component shares: loading the common attributes and children, installed
// state over real registry checks, names, filters, additional arguments, the supported
// list for each sequence, and the run loop over real cmd components.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "component_test_support.h"
#include "config/cmd_component.h"
#include "config/component.h"
#include "config/components.h"
#include "config/download_dialog.h"
#include "config/embed_file.h"
#include "config/installed_check.h"
#include "config/installed_check_operator.h"
#include "installed_check_support.h"
#include "platform/exit_code.h"
#include "platform/handles.h"
#include "platform/os_info.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/singletons.h"

namespace {

// The tests' own key under HKEY_CURRENT_USER. The fixture creates only its "Present" subkey, so a
// check on "Present" holds and a check on "Missing" does not.
const std::wstring kKey = L"Software\\Corvane Tests\\Components";

// A registry check that holds while the test key has the named subkey.
std::wstring KeyCheck(const std::wstring& subkey) {
  // The subkey goes into an XML attribute unescaped, so it must contain no quotes, ampersands or
  // angle brackets. The result is a fragment, usable directly under a component or inside an
  // installedcheckoperator.
  return L"<installedcheck type=\"check_registry_value\" rootkey=\"HKEY_CURRENT_USER\" path=\"" + kKey + L"\\" +
         subkey + L"\" comparison=\"key_exists\"/>";
}

// Gives the tests a known registry state and takes back what they leave in the registry and the
// environment. The base class is set up first and torn down last, so the work done here falls
// within its lifetime.
class ComponentTest : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    // Clears what an aborted run may have left: a stale "Missing" subkey would make the checks
    // that are meant to fail hold. The result is not looked at, as the key is normally absent.
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey.c_str());
    KeyHandle key;
    // RegCreateKeyExW creates the parent keys as well, so one call is enough. A failure is fatal
    // in SetUp, and gtest then skips the test body, whose check results would mean nothing.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (kKey + L"\\Present").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, key.receive(), nullptr));
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey.c_str());
    // The variable belongs to the whole process. Left at "true", it would make the log of
    // ChildrenInDocumentOrder show a\truex.txt where a\x.txt is expected.
    SetEnvironmentVariableW(L"CORVANE_COMPONENT_NAME", nullptr);
    LoggedTest::TearDown();
  }
};

}  // namespace

// Pins the values a component has when the document leaves them out. An attribute the loader does
// not know, here note, is passed over, whereas an unknown child element is an error (see
// LoadFailures).
TEST_F(ComponentTest, DefaultsWhenOnlyADisplayNameIsGiven) {
  auto component = LoadComponent(L"<component type=\"cmd\" display_name=\"Runtime\" note=\"ignored\"/>");
  // With no id attribute the display name becomes the id, so log lines and argument lookups still
  // have a name to work with.
  EXPECT_EQ(L"Runtime", component->id);
  EXPECT_EQ(ComponentTypeCmd, component->type);
  EXPECT_EQ(kOsNotSet, component->os_filter_min);
  EXPECT_EQ(kOsNotSet, component->os_filter_max);
  EXPECT_FALSE(component->mustreboot);
  EXPECT_FALSE(component->must_reboot_required);
  EXPECT_TRUE(component->allow_continue_on_error);
  EXPECT_FALSE(component->default_continue_on_error);
  EXPECT_TRUE(component->required_install && component->required_uninstall);
  EXPECT_TRUE(component->selected_install && component->selected_uninstall);
  EXPECT_TRUE(component->supports_install);
  // The two directions have different defaults: a component takes part in an install unless told
  // otherwise, but in an uninstall only when the document asks for it.
  EXPECT_FALSE(component->supports_uninstall);
  EXPECT_TRUE(component->show_progress_dialog && component->show_cab_dialog);
  EXPECT_TRUE(component->selected);
  EXPECT_FALSE(component->required);
  EXPECT_TRUE(component->installedchecks.empty());
  EXPECT_FALSE(component->IsInstalled());  // no checks: never installed
  // Comparing the whole log also shows that loading this component writes a single line, and that
  // filters which are not set are left out of it.
  EXPECT_EQ(std::vector<std::wstring>{L"Loaded Runtime, display_name='Runtime'"}, TakeLog());
}

// One variable, set to "true", feeds two kinds of attribute. The text of display_name keeps its
// reference, while mustreboot needs a value at load and so becomes true there.
TEST_F(ComponentTest, AttributesAreKeptAsReadAndTypedOnesExpandedAtLoad) {
  SetEnvironmentVariableW(L"CORVANE_COMPONENT_NAME", L"true");
  auto component = LoadComponent(
      L"<component type=\"cmd\" id=\"rt\" display_name=\"%CORVANE_COMPONENT_NAME%\" uninstall_display_name=\"U\" "
      L"status_installed=\"si\" status_notinstalled=\"sn\" os_filter=\"winXP\" os_filter_min=\"winXP\" "
      L"os_filter_max=\"win7\" os_filter_lcid=\"1033\" processor_architecture_filter=\"x86\" "
      L"installcompletemessage=\"ic\" uninstallcompletemessage=\"uc\" mustreboot=\"%CORVANE_COMPONENT_NAME%\" "
      L"reboot_required=\"rr\" must_reboot_required=\"TRUE\" allow_continue_on_error=\"false\" "
      L"default_continue_on_error=\"true\" failed_exec_command_continue=\"f %s\" required_install=\"false\" "
      L"required_uninstall=\"false\" selected_install=\"false\" selected_uninstall=\"false\" "
      L"supports_install=\"false\" supports_uninstall=\"true\" show_progress_dialog=\"false\" "
      L"show_cab_dialog=\"false\"/>");
  EXPECT_EQ(L"rt", component->id);
  EXPECT_EQ(L"%CORVANE_COMPONENT_NAME%", component->display_name);  // expanded only when used
  EXPECT_EQ(L"U", component->uninstall_display_name);
  EXPECT_EQ(L"si", component->status_installed);
  EXPECT_EQ(L"sn", component->status_notinstalled);
  EXPECT_EQ(L"winXP", component->os_filter);
  // The minimum and maximum are turned into system codes at load, which is why an unknown name
  // fails there. The plain os_filter stays text.
  EXPECT_EQ(OsCodeFromName(L"winXP"), component->os_filter_min);
  EXPECT_EQ(OsCodeFromName(L"win7"), component->os_filter_max);
  EXPECT_EQ(L"1033", component->os_filter_lcid);
  EXPECT_EQ(L"x86", component->processor_architecture_filter);
  EXPECT_EQ(L"ic", component->installcompletemessage);
  EXPECT_EQ(L"uc", component->uninstallcompletemessage);
  EXPECT_TRUE(component->mustreboot);
  EXPECT_EQ(L"rr", component->reboot_required);
  EXPECT_TRUE(component->must_reboot_required);
  EXPECT_FALSE(component->allow_continue_on_error);
  EXPECT_TRUE(component->default_continue_on_error);
  EXPECT_EQ(L"f %s", component->failed_exec_command_continue);
  EXPECT_FALSE(component->required_install || component->required_uninstall);
  EXPECT_FALSE(component->selected_install || component->selected_uninstall);
  EXPECT_FALSE(component->supports_install);
  EXPECT_TRUE(component->supports_uninstall);
  EXPECT_FALSE(component->show_progress_dialog || component->show_cab_dialog);
  // Nothing has been run, so this answer can come only from the attributes, not from an exit code.
  EXPECT_TRUE(component->IsRebootRequired());
  // The log line shows the display name expanded and the system limits as descriptions, although
  // the fields hold the raw text and the codes.
  EXPECT_EQ(std::vector<std::wstring>{L"Loaded rt, display_name='true', lang=1033, pa=x86, os=winXP, os_filter_min=" +
                                      OsDescription(OsCodeFromName(L"winXP")) + L", os_filter_max=" +
                                      OsDescription(OsCodeFromName(L"win7"))},
            TakeLog());
}

TEST_F(ComponentTest, TextIsReadAsUtf8) {
  // The bytes c3 a9 must become the one character U+00E9; read one byte at a time they would give
  // two. They go straight to LoadComponentUtf8 because LoadComponent takes only ASCII text.
  auto component = LoadComponentUtf8("<component type=\"cmd\" display_name=\"Caf\xc3\xa9\"/>");
  EXPECT_EQ(L"Caf\u00e9", component->GetDisplayName());
  EXPECT_EQ(L"Caf\u00e9", component->id);
}

// Mixes the kinds of children on purpose: each kind is collected in a list of its own, and within
// a list the document's order is kept even when other elements stand between.
TEST_F(ComponentTest, ChildrenInDocumentOrder) {
  auto component = LoadComponent(
      L"<component type=\"cmd\" id=\"c\">" + KeyCheck(L"Present") +
      L"<!-- a comment is skipped -->"
      L"<installedcheckoperator type=\"Or\">" +
      KeyCheck(L"Missing") +
      L"</installedcheckoperator>"
      L"<embedfile sourcefilepath=\"a\\%CORVANE_COMPONENT_NAME%x.txt\" targetfilepath=\"b.txt\"/>"
      L"<embedfolder sourcefolderpath=\"src\" targetfolderpath=\"dst\"/>"
      L"<downloaddialog dialog_caption=\"first\"><download componentname=\"f\" sourcepath=\"x\"/></downloaddialog>"
      L"<embedfile sourcefilepath=\"c\" targetfilepath=\"d\"/>"
      L"<downloaddialog dialog_caption=\"second\"><download componentname=\"s\" sourcepath=\"y\"/></downloaddialog>"
      L"</component>");
  // The check on "Missing" is nested and belongs to the operator, so the component itself has two
  // checks, not three.
  ASSERT_EQ(2u, component->installedchecks.size());
  ASSERT_EQ(2u, component->embedfiles.size());
  // The field keeps the reference as written. The log line checked below shows the same path
  // expanded, with the unset variable giving nothing: a\x.txt.
  EXPECT_EQ(L"a\\%CORVANE_COMPONENT_NAME%x.txt", component->embedfiles[0]->sourcefilepath);
  EXPECT_EQ(L"b.txt", component->embedfiles[0]->targetfilepath);
  EXPECT_EQ(L"c", component->embedfiles[1]->sourcefilepath);
  ASSERT_EQ(1u, component->embedfolders.size());
  EXPECT_EQ(L"src", component->embedfolders[0]->sourcefolderpath);
  EXPECT_EQ(L"dst", component->embedfolders[0]->targetfolderpath);
  // The later download dialog replaces the earlier one, and is named after the component.
  ASSERT_TRUE(component->downloaddialog);
  EXPECT_EQ(L"second", component->downloaddialog->dialog_caption);
  EXPECT_EQ(L"c", component->downloaddialog->owner_name());
  std::vector<std::wstring> log = TakeLog();
  // Compares whole lines, so a longer line that merely contains the text does not count.
  auto has = [&log](const std::wstring& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
  EXPECT_TRUE(has(L"Read 'embedfile', source=a\\x.txt, target=b.txt")) << Lines(log);
  EXPECT_TRUE(has(L"Read 'embedfolder', source=src, target=dst")) << Lines(log);
  // The second check is the operator.
  EXPECT_TRUE(has(L"Loaded 'Or' installed check operator")) << Lines(log);
  // The component's own line comes after those of its children. An id does not stand in for a
  // missing display name, although a display name does stand in for a missing id.
  EXPECT_EQ(L"Loaded c, display_name=''", log.back());
}

// Each bad document must end in an exception with exactly this text, blanks included. A changed
// message therefore has to be changed here too.
TEST_F(ComponentTest, LoadFailures) {
  struct Case {
    const wchar_t* xml;
    const wchar_t* message;
  } cases[] = {
      {L"<component type=\"cmd\"><note/></component>", L"Unexpected node 'note'"},
      {L"<component type=\"cmd\"><installedcheck type=\"check_nothing\"/></component>",
       L"Invalid installed check type 'check_nothing'"},
      {L"<component type=\"cmd\" mustreboot=\"yes\"/>", L"Invalid boolean value: yes"},
      {L"<component type=\"cmd\"><downloaddialog dialog_caption=\"d\"/></component>",
       L"Invalid  Download dialog 'd', requires at least one download file."},
      {L"<component type=\"cmd\" os_filter_max=\"winBogus\"/>", L"Unsupported operating system code: winBogus"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.message, ErrorOf([&] { LoadComponent(c.xml); })) << WideToAnsi(c.xml);
  }
  // Load is called directly to reach the check of the element's name. The whole name counts:
  // 'embedfiles' begins with 'embedfile' and is still refused. A null element gives an error as
  // well, instead of being read.
  TiXmlElement wrong("embedfiles");
  EXPECT_EQ(L"Expected 'embedfile' node, got 'embedfiles'", ErrorOf([&] { EmbedFile().Load(&wrong); }));
  EXPECT_EQ(L"Expected 'embedfolder' node", ErrorOf([&] { EmbedFolder().Load(nullptr); }));
}

// Top-level checks are joined by "and", and an operator counts as one check with its own rule.
// "Present" with "Missing" therefore fails side by side but holds inside an Or.
TEST_F(ComponentTest, InstalledWhenEveryTopLevelCheckHolds) {
  struct Case {
    std::wstring checks;
    bool installed;
  } cases[] = {
      {KeyCheck(L"Present"), true},
      {KeyCheck(L"Present") + KeyCheck(L"Present"), true},
      {KeyCheck(L"Present") + KeyCheck(L"Missing"), false},
      {L"<installedcheckoperator type=\"Or\">" + KeyCheck(L"Missing") + KeyCheck(L"Present") +
           L"</installedcheckoperator>",
       true},
  };
  for (const Case& c : cases) {
    auto component = LoadComponent(L"<component type=\"cmd\" id=\"c\">" + c.checks + L"</component>");
    EXPECT_EQ(c.installed, component->IsInstalled()) << WideToAnsi(c.checks);
  }

  // A failing first check does not keep the later ones from being evaluated.
  auto component = LoadComponent(L"<component type=\"cmd\" id=\"c\">" + KeyCheck(L"Missing") + KeyCheck(L"Present") +
                                 L"</component>");
  // Drops the lines written while loading, so that the counts below cover a single IsInstalled()
  // call.
  TakeLog();
  EXPECT_FALSE(component->IsInstalled());
  std::vector<std::wstring> log = TakeLog();
  EXPECT_EQ(1, std::count(log.begin(), log.end(), L"Registry key '" + kKey + L"\\Missing' not found")) << Lines(log);
  // This is the line that proves the point: if evaluation stopped at the failed "Missing" check,
  // the count here would be 0.
  EXPECT_EQ(1, std::count(log.begin(), log.end(), L"Registry key '" + kKey + L"\\Present' found")) << Lines(log);
}

// The name is chosen when it is asked for, not at load. Both components are loaded once, and only
// the session's sequence changes between the expectations.
TEST_F(ComponentTest, DisplayNameFollowsTheSequence) {
  auto both = LoadComponent(L"<component type=\"cmd\" display_name=\"In\" uninstall_display_name=\"Out\"/>");
  auto one = LoadComponent(L"<component type=\"cmd\" display_name=\"In\"/>");
  EXPECT_EQ(L"In", both->GetDisplayName());
  Session().sequence = SequenceUninstall;
  EXPECT_EQ(L"Out", both->GetDisplayName());
  // Without an uninstall name, the display name serves for both directions.
  EXPECT_EQ(L"In", one->GetDisplayName());
  // The id was taken from display_name at load, so it stays "In" while the name behind it follows
  // the sequence. The argument of ToString is the number of blanks put in front.
  EXPECT_EQ(L"In, display_name='Out'", both->ToString(0));
  EXPECT_EQ(L"   In, display_name='In'", one->ToString(3));
  // A value outside the known sequences must throw, not fall back to one of the two names.
  Session().sequence = static_cast<InstallSequence>(7);
  EXPECT_EQ(L"Unsupported install sequence: 7.", ErrorOf([&] { both->GetDisplayName(); }));
}

// The keys are tried in a fixed order: "*", the id, the display name. This is not alphabetical
// order, in which "Runtime" would come before "rt".
TEST_F(ComponentTest, AdditionalArgumentsForEveryComponentThenIdThenName) {
  auto component = LoadComponent(L"<component type=\"cmd\" id=\"rt\" display_name=\"Runtime\"/>");
  // With no id given, the id is also "Runtime", so the id key and the name key are the same key
  // here.
  auto unnamed = LoadComponent(L"<component type=\"cmd\" display_name=\"Runtime\"/>");
  TakeLog();  // restarts the singletons: the session is set after it
  Session().component_args = {{L"*", L"/all"}, {L"rt", L"/id"}, {L"Runtime", L"/name"}, {L"other", L"/x"}};
  // Named only by its display name, a component gets that key's argument once.
  EXPECT_EQ(L" /all /name", unnamed->GetAdditionalArgs());
  TakeLog();
  Session().component_args = {{L"*", L"/all"}, {L"rt", L"/id"}, {L"Runtime", L"/name"}, {L"other", L"/x"}};
  EXPECT_EQ(L" /all /id /name", component->GetAdditionalArgs());
  // One line for each argument, with the key that matched in brackets, then the joined text. That
  // text begins with a blank of its own, hence the two blanks after the last colon.
  EXPECT_EQ((std::vector<std::wstring>{
                L"-- Additional component 'rt' argument (*): /all",
                L"-- Additional component 'rt' argument (rt): /id",
                L"-- Additional component 'rt' argument (Runtime): /name",
                L"-- Additional component 'rt' arguments:  /all /id /name",
            }),
            TakeLog());

  // Taking the log restarts the singletons, which empties component_args. With no arguments the
  // result is an empty string, without even a blank, and nothing is logged.
  TakeLog();
  EXPECT_EQ(L"", component->GetAdditionalArgs());
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ComponentTest, SupportedByLocaleProcessorAndSystem) {
  // Using the running machine's own name lets the processor cases hold on any processor: the plain
  // name accepts it and the name after "!" refuses it. The system cases need a Windows later than
  // XP, so that the minimum passes and the maximum fails.
  const std::wstring machine = ProcessorArchitectureName(GetProcessorArchitecture());
  struct Case {
    std::wstring attributes;
    uint32_t lcid;
    bool supported;
  } cases[] = {
      {L"", 1033, true},
      {L"os_filter_lcid=\"1033\"", 1033, true},
      {L"os_filter_lcid=\"1033\"", 1031, false},
      {L"os_filter_lcid=\"!1033\"", 1031, true},
      {L"processor_architecture_filter=\"" + machine + L"\"", 1033, true},
      {L"processor_architecture_filter=\"!" + machine + L"\"", 1033, false},
      {L"os_filter_min=\"winXP\"", 1033, true},
      {L"os_filter_max=\"winXPMax\"", 1033, false},
      // The sequence switches take no part.
      {L"supports_install=\"false\"", 1033, true},
  };
  for (const Case& c : cases) {
    auto component = LoadComponent(L"<component type=\"cmd\" " + c.attributes + L"/>");
    // The language is passed in, so these cases do not depend on the user's settings, unlike the
    // processor and the system.
    EXPECT_EQ(c.supported, component->IsSupported(c.lcid)) << WideToAnsi(c.attributes) << " " << c.lcid;
  }
}

// The four components differ in why they are taken or left: a serves both directions, b neither, c
// is stopped by its language in both, and d passes its filters and serves both.
TEST_F(ComponentTest, SupportedComponentsInDocumentOrderOrReversed) {
  Components all;
  all.push_back(LoadComponent(L"<component type=\"cmd\" id=\"a\" display_name=\"A\" supports_uninstall=\"true\"/>"));
  all.push_back(LoadComponent(L"<component type=\"cmd\" id=\"b\" supports_install=\"false\"/>"));
  all.push_back(LoadComponent(L"<component type=\"cmd\" id=\"c\" os_filter_lcid=\"1\" supports_uninstall=\"true\"/>"));
  // In a filter with several names one match is enough: "mips" does not fit, but the machine's own
  // name after it does.
  all.push_back(
      LoadComponent(L"<component type=\"cmd\" id=\"d\" os_filter_min=\"winXP\" processor_architecture_filter=\"mips," +
                    ProcessorArchitectureName(GetProcessorArchitecture()) + L"\" supports_uninstall=\"true\"/>"));
  TakeLog();
  const std::wstring lcid = std::to_wstring(GetLcid(kLcidUser));
  const std::wstring machine = ProcessorArchitectureName(GetProcessorArchitecture());

  Components install = all.GetSupportedComponents(kLcidUser, SequenceInstall);
  ASSERT_EQ(2u, install.size());
  // Compares the shared pointers, not the contents. Callers rely on this to see changes to a
  // component in both lists.
  EXPECT_EQ(all[0], install[0]);  // the same objects, not copies
  EXPECT_EQ(all[3], install[1]);
  // The log names each component with its filters, taken or not. The line does not show the
  // sequence switches, so b is SKIPPED with all its filters blank because of
  // supports_install="false".
  EXPECT_EQ((std::vector<std::wstring>{
                L"-- Loading supported components (lcid=" + lcid + L")",
                L"-- a (display_name='A', os_filter_lcid=, os_filter=, os_filter_min=, os_filter_max=, "
                L"processor_architecture_filter=): LOADED",
                L"-- b (display_name='', os_filter_lcid=, os_filter=, os_filter_min=, os_filter_max=, "
                L"processor_architecture_filter=): SKIPPED",
                L"-- c (display_name='', os_filter_lcid=1, os_filter=, os_filter_min=, os_filter_max=, "
                L"processor_architecture_filter=): SKIPPED",
                L"-- d (display_name='', os_filter_lcid=, os_filter=, os_filter_min=Windows XP, os_filter_max=, "
                L"processor_architecture_filter=mips," +
                    machine + L"): LOADED",
                L"--- Loaded 2 supported component(s)",
            }),
            TakeLog());

  all.push_back(LoadComponent(L"<component type=\"cmd\" id=\"e\"/>"));  // supports_uninstall defaults to false
  TakeLog();
  Session().sequence = SequenceUninstall;
  Components uninstall = all.GetSupportedComponents(kLcidUser, SequenceUninstall);
  ASSERT_EQ(2u, uninstall.size());
  // An uninstall runs backwards: a and d qualify in document order and come out as d, a.
  EXPECT_EQ(all[3], uninstall[0]);
  EXPECT_EQ(all[0], uninstall[1]);
  std::vector<std::wstring> log = TakeLog();
  // A heading, five components and the total make seven lines. As e, the last in the document, is
  // at index 5, the log keeps document order although the result is reversed.
  ASSERT_EQ(7u, log.size());
  EXPECT_TRUE(EndsWith(log[5],
                       L"-- e (display_name='', os_filter_lcid=, os_filter=, os_filter_min=, "
                       L"os_filter_max=, processor_architecture_filter=): SKIPPED"))
      << Lines(log);

  // The sequence asked for decides which components take part, whatever the session's is.
  Session().sequence = SequenceUninstall;
  // Here e is taken, since supports_install defaults to true; b is left out by its switch and c by
  // its language.
  EXPECT_EQ((Components{all[0], all[3], all[4]}), all.GetSupportedComponents(kLcidUser, SequenceInstall));
  Session().sequence = SequenceInstall;
  EXPECT_EQ((Components{all[3], all[0]}), all.GetSupportedComponents(kLcidUser, SequenceUninstall));

  // Run-time state is shared with the configuration's list.
  uninstall[0]->selected = false;
  EXPECT_FALSE(all[3]->selected);

  EXPECT_EQ(L"Unsupported install sequence: 4.",
            ErrorOf([&] { all.GetSupportedComponents(kLcidUser, static_cast<InstallSequence>(4)); }));
  // Each component is written on a line of its own that ends in CR LF, the last one included.
  const Components listing{all[0], all[1]};
  EXPECT_EQ(L"a, display_name='A'\r\nb, display_name=''\r\n", listing.ToString(0));
}

namespace {

// Records every call of the run loop and answers as told: a step named in |refuse|
// gives false, one named in |fail| throws.
class RecordingCallback : public IExecuteCallback {
 public:
  std::vector<std::wstring> calls;
  // Entries of both sets are the step alone, or step:id for a component, as in "begin:a". The
  // error text is not part of the name, so "error:b" matches whatever the message says.
  std::set<std::wstring> refuse;
  std::set<std::wstring> fail;

  // This call returns nothing, so the run as a whole cannot be refused here. It can only be
  // stopped by an exception, with "begin" in |fail|.
  void OnExecBegin() override { Record(L"begin"); }
  bool OnExecComponentBegin(const shared_any<Component>& component) override { return Record(L"begin", component); }
  bool OnExecComponentWait(const shared_any<Component>& component) override { return Record(L"wait", component); }
  bool OnExecComponentSuccess(const shared_any<Component>& component) override { return Record(L"success", component); }
  bool OnExecComponentError(const shared_any<Component>& component, const std::exception& error) override {
    return Record(L"error", component, L" " + ErrorText(error));
  }

 private:
  bool Record(const std::wstring& step, const shared_any<Component>& component = nullptr,
              const std::wstring& detail = std::wstring()) {
    const std::wstring name = component ? step + L":" + component->id : step;
    // Recorded before the throw, so that a call which fails still appears in |calls|.
    calls.push_back(name + detail);
    if (fail.count(name)) ThrowError(L"callback failed at " + name);
    return refuse.count(name) == 0;
  }
};

// A cmd component that ends with the exit code.
shared_any<Component> Exits(const std::wstring& id, int code, const std::wstring& extra = L"") {
  // The display name is the id followed by " name", which lets the expected messages tell the two
  // apart. |extra| is pasted in as further attributes.
  return LoadComponent(L"<component type=\"cmd\" id=\"" + id + L"\" display_name=\"" + id +
                       L" name\" command=\"cmd /c exit " + std::to_wstring(code) + L"\" " + extra + L"/>");
}

std::vector<std::wstring> RunLines(const std::vector<std::wstring>& log) {
  std::vector<std::wstring> lines;
  for (const std::wstring& line : log) {
    // Keeps the run loop's own lines. Lines such as "Executing: ..." or "-- Program: ..." come
    // from the components and are dropped.
    if (StartsWith(line, L"--- Component") || StartsWith(line, L"*** Component")) lines.push_back(line);
  }
  return lines;
}

}  // namespace

// Without a callback a failure does not stop the run. The result is 5, from the first component
// that failed, although "seven" runs later and ends with 7.
TEST_F(ComponentTest, ExecWithoutCallbackRunsEverySelectedComponentAndKeepsTheFirstFailure) {
  Components list{Exits(L"ok", 0), Exits(L"five", 5), Exits(L"off", 9), Exits(L"seven", 7)};
  // A component that is not selected is logged as SKIPPED and never started, so its exit code 9
  // cannot become the result.
  list[2]->selected = false;
  TakeLog();
  EXPECT_EQ(5, list.Exec(nullptr));
  EXPECT_EQ((std::vector<std::wstring>{
                L"--- Component 'ok' (ok name): EXECUTING",
                L"*** Component 'ok' (ok name): SUCCESS",
                L"--- Component 'five' (five name): EXECUTING",
                L"*** Component 'five' (five name): FAILED, exit code " + ExitCodeText(5),
                L"--- Component 'off' (off name): SKIPPED",
                L"--- Component 'seven' (seven name): EXECUTING",
                L"*** Component 'seven' (seven name): FAILED, exit code " + ExitCodeText(7),
            }),
            RunLines(TakeLog()));
  EXPECT_EQ(7, list[3]->GetExitCode());  // it ran
}

// The list "none" makes even exit code 0 a failure. Returning that 0 would read as success, so the
// run gives -1 in its place.
TEST_F(ComponentTest, ExecReportsEveryStepToTheCallback) {
  // A failure whose exit code is 0 gives -1.
  Components list{Exits(L"ok", 0), Exits(L"zero", 0, L"returncodes_success=\"none\"")};
  RecordingCallback callback;
  EXPECT_EQ(-1, list.Exec(&callback));
  // For a component the order is begin, wait, then either success or error. The run has a begin
  // call of its own, but no call marks its end.
  EXPECT_EQ((std::vector<std::wstring>{
                L"begin",
                L"begin:ok",
                L"wait:ok",
                L"success:ok",
                L"begin:zero",
                L"wait:zero",
                L"error:zero Error executing component 'zero' (zero name), return code is not in 'none': exit code " +
                    ExitCodeText(0),
            }),
            callback.calls);
}

// A refusal ends the loop but is not itself a failure: after begin or success the result stays 0,
// and after an error it is the exit code of the failed component, here 3.
TEST_F(ComponentTest, ExecStopsWhenTheCallbackSaysSo) {
  struct Case {
    const wchar_t* refuse;
    int32_t result;
    std::vector<std::wstring> calls;
  } cases[] = {
      // The refused component is left unexecuted and nothing after it is looked at.
      {L"begin:b", 0, {L"begin", L"begin:a", L"wait:a", L"success:a", L"begin:b"}},
      {L"success:a", 0, {L"begin", L"begin:a", L"wait:a", L"success:a"}},
      {L"error:b",
       3,
       {L"begin", L"begin:a", L"wait:a", L"success:a", L"begin:b", L"wait:b",
        L"error:b Error executing 'b' (b name): exit code " + ExitCodeText(3)}},
  };
  for (const Case& c : cases) {
    Components list{Exits(L"a", 0), Exits(L"b", 3), Exits(L"c", 0)};
    // With c not selected, merely reaching it would write a SKIPPED line. The absence of 'c' from
    // the log thus shows that the loop ended before it, which the callback's calls alone could not
    // show.
    list[2]->selected = false;
    RecordingCallback callback;
    callback.refuse = {c.refuse};
    TakeLog();
    EXPECT_EQ(c.result, list.Exec(&callback)) << WideToAnsi(c.refuse);
    EXPECT_EQ(c.calls, callback.calls) << WideToAnsi(c.refuse);
    std::vector<std::wstring> log = TakeLog();
    EXPECT_EQ(0, std::count_if(log.begin(), log.end(),
                               [](const std::wstring& line) { return line.find(L"'c'") != std::wstring::npos; }))
        << Lines(log);
  }
}

// An exception thrown from a component's begin call counts as that component's failure: it is
// reported through the error call, and the loop goes on to b. Exceptions from the run's begin call
// and from the error call leave Exec.
TEST_F(ComponentTest, ExecCatchesCallbackErrorsOfEachComponentButNotOfTheRun) {
  // A component that failed before its process existed gives 16777215.
  Components list{Exits(L"a", 0), Exits(L"b", 0)};
  RecordingCallback callback;
  callback.fail = {L"begin:a"};
  TakeLog();
  EXPECT_EQ(16777215, list.Exec(&callback));
  EXPECT_EQ((std::vector<std::wstring>{L"begin", L"begin:a", L"error:a callback failed at begin:a", L"begin:b",
                                       L"wait:b", L"success:b"}),
            callback.calls);
  std::vector<std::wstring> lines = RunLines(TakeLog());
  // Two lines for each component. The failed one says ERROR with the message, not FAILED with an
  // exit code, because no program was started.
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ(L"*** Component 'a' (a name): ERROR - callback failed at begin:a", lines[1]);

  // An empty command cannot be started: the same result.
  Components empty{LoadComponent(L"<component type=\"cmd\" id=\"empty\"/>")};
  EXPECT_EQ(16777215, empty.Exec(nullptr));

  RecordingCallback at_begin;
  at_begin.fail = {L"begin"};
  EXPECT_EQ(L"callback failed at begin", ErrorOf([&] { list.Exec(&at_begin); }));
  RecordingCallback at_error;
  at_error.fail = {L"error:b"};
  // Needs a component that fails, since only then is the error call made. Nothing is left to
  // report an exception from that call to, so it reaches the caller of Exec.
  Components failing{Exits(L"b", 4)};
  EXPECT_EQ(L"callback failed at error:b", ErrorOf([&] { failing.Exec(&at_error); }));
}
