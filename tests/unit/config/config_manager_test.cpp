// The configuration manager over real documents in a temporary folder and a fixture
// copy of corvane.exe that carries its document as a resource: where the document is
// found, the version question, the language hook, references nested, limited and
// downloaded, the listing mode and the no-match message.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_file_manager.h"
#include "config/download_dialog.h"
#include "config/install_configuration.h"
#include "config/installed_check_support.h"
#include "config/reference_configuration.h"
#include "platform/handles.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "session/version.h"
#include "test_support.h"

namespace {

const std::string kSchema = "<schema version=\"" + WideToAnsi(kBootstrapperVersion) + "\" />";

std::string Install(const std::string& language, const std::string& attributes = "") {
  return "<configuration type=\"install\" language=\"" + language + "\" " + attributes + " />";
}

std::string Reference(const std::wstring& path, const std::string& attributes = "") {
  return "<configuration type=\"reference\" " + attributes + "><configfile filename=\"" + WideToAnsi(path) +
         "\" /></configuration>";
}

std::string Document(const std::string& body, const std::string& root_attributes = "") {
  return "<configurations " + root_attributes + ">" + kSchema + body + "</configurations>";
}

// The languages of the listed configurations; a reference lists as "ref".
std::vector<std::wstring> Languages(const std::vector<shared_any<Configuration>>& list) {
  std::vector<std::wstring> result;
  for (const auto& configuration : list) {
    result.push_back(configuration->type == configuration_reference ? L"ref" : configuration->GetLanguage());
  }
  return result;
}

size_t Count(const std::vector<std::wstring>& lines, const std::wstring& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// What the application hands every manager it makes: the /ConfigFile path, the listing
// switch (/DisplayConfig) and the language selector of the user interface.
struct Handed {
  std::wstring config_file;
  bool listing = false;
  ConfigFileManager::LanguageSelector selector;
} handed;

class Manager : public ConfigFileManager {
 public:
  Manager() {
    config_file_path = handed.config_file;
    listing = handed.listing;
    language_selector = handed.selector;
  }
};

class ConfigManagerTest : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    handed = Handed();
    folder_ = GetTemporaryDirectory() + L"corvane-manager-" +
              AnsiToWide(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L"\\";
    DeleteDirectory(folder_, kDeleteAll);
    CreateDirectories(folder_);
  }
  void TearDown() override {
    handed = Handed();
    DeleteDirectory(folder_, kDeleteAll);
    LoggedTest::TearDown();
  }

  std::wstring Write(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = folder_ + name;
    WriteWholeFile(path, ByteBuffer(bytes.begin(), bytes.end()));
    return path;
  }
  std::wstring Path(const std::wstring& name) const { return folder_ + name; }

  std::wstring folder_;
};

// Records the version question instead of asking; answers No.
class RefusingManager : public Manager {
 public:
  bool OnVersionMismatch(const std::wstring& version, const std::wstring& file_name) override {
    asked.push_back(version + L" | " + file_name);
    return true;
  }
  std::vector<std::wstring> asked;
};

}  // namespace

TEST_F(ConfigManagerTest, ConfigFileFromTheCommandLine) {
  handed.config_file = Write(L"main.xml", Document(Install("A") + Install("B")));
  Manager manager;
  manager.LoadConfigurations();
  EXPECT_EQ(handed.config_file, manager.config_file.file_name);
  EXPECT_EQ((std::vector<std::wstring>{L"A", L"B"}), Languages(manager.configurations));
}

TEST_F(ConfigManagerTest, MissingDocuments) {
  // A /ConfigFile that does not exist is not replaced by any other document.
  handed.config_file = Path(L"absent.xml");
  Manager from_command_line;
  EXPECT_EQ(L"Missing '" + Path(L"absent.xml") + L"'", ErrorOf([&] { from_command_line.LoadConfigurations(); }));

  // Nothing given and nothing embedded (the test executable carries no document): the
  // fallback beside the executable, which the tests never create.
  handed.config_file.clear();
  Manager fallback;
  EXPECT_FALSE(fallback.LoadConfigFile());
  EXPECT_EQ(L"Missing '" + GetModuleDirectory() + L"configuration.xml'",
            ErrorOf([&] { fallback.LoadConfigurations(); }));
}

TEST_F(ConfigManagerTest, EmbeddedResourceAndCommandLineOrder) {
  ModuleHandle module(
      LoadLibraryExW(TestDataPath(L"manager/embedded/corvane.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(module.get() != nullptr);
  {
    Manager manager;
    manager.module = module.get();
    manager.LoadConfigurations();
    EXPECT_EQ(L"Resource: RES_CONFIGURATION", manager.config_file.file_name);
    EXPECT_EQ((std::vector<std::wstring>{L"Embedded"}), Languages(manager.configurations));
  }
  // /ConfigFile wins over the embedded document.
  handed.config_file = Write(L"main.xml", Document(Install("File")));
  Manager manager;
  manager.module = module.get();
  manager.LoadConfigurations();
  EXPECT_EQ((std::vector<std::wstring>{L"File"}), Languages(manager.configurations));
}

TEST_F(ConfigManagerTest, VersionQuestion) {
  const std::string old_document = "<configurations><schema version=\"1.9\" />" + Install("A") + "</configurations>";
  handed.config_file = Write(L"old.xml", old_document);

  // At the silent level the question answers itself with Yes.
  UILevelSetting().command_line_level = InstallUILevelSilent;
  Manager silent;
  silent.LoadConfigurations();
  EXPECT_EQ((std::vector<std::wstring>{L"A"}), Languages(silent.configurations));

  RefusingManager refusing;
  EXPECT_EQ(L"Configuration version in '" + handed.config_file + L"' 1.9 does not match bootstrapper version " +
                kBootstrapperVersion,
            ErrorOf([&] { refusing.LoadConfigurations(); }));
  EXPECT_EQ((std::vector<std::wstring>{L"1.9 | " + handed.config_file}), refusing.asked);

  // A document without a schema element has version 1 and is asked about too.
  handed.config_file = Write(L"bare.xml", "<configurations>" + Install("A") + "</configurations>");
  RefusingManager bare;
  EXPECT_NE(L"<no exception>", ErrorOf([&] { bare.LoadConfigurations(); }));
  EXPECT_EQ((std::vector<std::wstring>{L"1 | " + handed.config_file}), bare.asked);

  // A referenced document has its own question and message; the current one is not asked.
  const std::wstring old_reference = Write(L"old-ref.xml", old_document);
  handed.config_file = Write(L"main.xml", Document(Reference(old_reference)));
  RefusingManager referenced;
  EXPECT_EQ(L"Downloaded configuration " + old_reference + L" version 1.9 does not match bootstrapper version " +
                kBootstrapperVersion,
            ErrorOf([&] { referenced.LoadConfigurations(); }));
  EXPECT_EQ((std::vector<std::wstring>{L"1.9 | " + old_reference}), referenced.asked);
}

TEST_F(ConfigManagerTest, ReferencesResolveInPlaceAtEveryLevel) {
  const std::wstring inner = Write(L"inner.xml", Document(Install("C1") + Install("C2")));
  const std::wstring middle = Write(L"middle.xml", Document(Install("B1") + Reference(inner) + Install("B2")));
  // A reference that does not fit the machine is dropped before its file is read.
  const std::string unfit = Reference(Path(L"never-read.xml"), "lcid_filter=\"1\"");
  handed.config_file = Write(L"main.xml", Document(Install("A") + Reference(middle) + unfit + Install("Z")));
  Manager install;
  install.LoadConfigurations();
  EXPECT_EQ((std::vector<std::wstring>{L"A", L"B1", L"C1", L"C2", L"B2", L"Z"}), Languages(install.configurations));
  const std::vector<std::wstring> log = TakeLog();
  EXPECT_EQ(1u, Count(log, L"Downloading reference configuration to '" + middle + L"'"));
  EXPECT_EQ(1u, Count(log, L"Loaded 'reference' configuration '" + inner + L"'"));
  EXPECT_EQ(0u, Count(log, L"Downloading reference configuration to '" + Path(L"never-read.xml") + L"'"));

  // Uninstall reverses each level: the reference that came last comes first.
  const std::wstring referenced = Write(L"bc.xml", Document(Install("B") + Install("C")));
  handed.config_file = Write(L"main.xml", Document(Install("A") + Reference(referenced)));
  Session().sequence = SequenceUninstall;
  Manager uninstall;
  uninstall.LoadConfigurations();
  EXPECT_EQ((std::vector<std::wstring>{L"C", L"B", L"A"}), Languages(uninstall.configurations));
}

TEST_F(ConfigManagerTest, NestingLimit) {
  const std::wstring message =
      L"Maximum nested reference configuration level of 10 reached. Do you have a circular reference?";
  // A chain of n references below the main document: doc0 -> doc1 -> ... -> docn.
  auto chain = [&](int references) {
    Write(L"doc" + std::to_wstring(references) + L".xml", Document(Install("Leaf")));
    for (int i = references - 1; i >= 0; --i) {
      Write(L"doc" + std::to_wstring(i) + L".xml",
            Document(Reference(Path(L"doc" + std::to_wstring(i + 1) + L".xml"))));
    }
    handed.config_file = Path(L"doc0.xml");
  };
  chain(9);
  Manager nine;
  nine.LoadConfigurations();
  EXPECT_EQ((std::vector<std::wstring>{L"Leaf"}), Languages(nine.configurations));

  chain(10);
  Manager ten;
  EXPECT_EQ(message, ErrorOf([&] { ten.LoadConfigurations(); }));

  // A document that names itself ends with the same message, not a stack overflow.
  const std::wstring self = Path(L"self.xml");
  handed.config_file = Write(L"self.xml", Document(Reference(self)));
  Manager circular;
  EXPECT_EQ(message, ErrorOf([&] { circular.LoadConfigurations(); }));

  // The limit holds whatever the list holds.
  Manager direct;
  EXPECT_EQ(message, ErrorOf([&] { direct.ResolveReferences(0, {}, 10); }));
  EXPECT_TRUE(direct.ResolveReferences(0, {}, 9).empty());
}

TEST_F(ConfigManagerTest, ReferenceDownloadRunsWithoutAWindow) {
  // With no main dialog the reference's download dialog copies the document itself.
  Write(L"source.xml", Document(Install("Copied")));
  CreateDirectories(Path(L"fetched"));
  const std::wstring target = Path(L"fetched\\ref.xml");
  const std::string reference =
      "<configuration type=\"reference\"><configfile filename=\"" + WideToAnsi(target) +
      "\" /><downloaddialog dialog_caption=\"Fetching\"><download componentname=\"ref\" alwaysdownload=\"false\" "
      "sourcepath=\"" +
      WideToAnsi(Path(L"source.xml")) + "\" destinationpath=\"" + WideToAnsi(Path(L"fetched")) +
      "\" destinationfilename=\"ref.xml\" />"
      "</downloaddialog></configuration>";
  handed.config_file = Write(L"main.xml", Document(reference));
  Manager manager;
  manager.LoadConfigurations();
  EXPECT_TRUE(FileExists(target));
  EXPECT_EQ((std::vector<std::wstring>{L"Copied"}), Languages(manager.configurations));
}

TEST_F(ConfigManagerTest, DisplayConfigListsTheDocumentAsWritten) {
  int selector_calls = 0;
  handed.selector = ([&](const ConfigFile&) {
    ++selector_calls;
    return IDOK;
  });
  handed.listing = true;
  handed.config_file =
      Write(L"main.xml", Document(Install("A") + Install("Unfit", "lcid_filter=\"1\"") + Reference(Path(L"absent.xml")),
                                  "show_language_selector=\"true\""));
  Manager manager;
  manager.LoadConfigurations();
  EXPECT_EQ(0, selector_calls);
  EXPECT_EQ((std::vector<std::wstring>{L"A", L"Unfit", L"ref"}), Languages(manager.configurations));
  EXPECT_EQ(manager.config_file.ToString(), manager.ToString());
}

TEST_F(ConfigManagerTest, LanguageSelectorHook) {
  int result = IDOK;
  int calls = 0;
  handed.selector = ([&](const ConfigFile& document) {
    ++calls;
    EXPECT_TRUE(document.show_language_selector);
    if (result == IDOK) Session().language_id = 1031;
    return result;
  });
  // The German configuration fits only because the chosen LCID is used for selection.
  handed.config_file =
      Write(L"main.xml", Document(Install("de", "lcid_filter=\"1031\"") + Install("en", "lcid_filter=\"1033\""),
                                  "show_language_selector=\"true\""));
  {
    Manager manager;
    manager.LoadConfigurations();
    EXPECT_EQ((std::vector<std::wstring>{L"de"}), Languages(manager.configurations));
  }
  EXPECT_EQ(1u, Count(TakeLog(), L"Locale chosen: 1031"));

  handed.config_file = Path(L"main.xml");
  result = IDCANCEL;
  Manager cancelled;
  EXPECT_EQ(L"Language selection cancelled by user", ErrorOf([&] { cancelled.LoadConfigurations(); }));

  // Neither OK nor Cancel: no language chosen, the user's LCID selects.
  result = IDABORT;
  {
    Manager neither;
    neither.LoadConfigurations();
    EXPECT_EQ((std::vector<std::wstring>{L"en"}), Languages(neither.configurations));
  }
  EXPECT_EQ(0u, Count(TakeLog(), L"Locale chosen: 0"));
  EXPECT_EQ(3, calls);

  // Never at the basic or silent level.
  calls = 0;
  for (InstallUILevel level : {InstallUILevelBasic, InstallUILevelSilent}) {
    UILevelSetting().command_line_level = level;
    Manager quiet;
    EXPECT_FALSE(quiet.SelectLanguage());
  }
  EXPECT_EQ(0, calls);
}

TEST_F(ConfigManagerTest, NoMatchMessage) {
  const std::string unfit = Install("x", "lcid_filter=\"1\"");
  struct Case {
    std::string root;
    std::wstring message;
  } cases[] = {
      {"", L"No configuration matching locale and operating system found within 3 configuration(s)"},
      {"configuration_no_match_message=\"None of the %s fits #TEMPPATH\"",
       L"None of the 3 fits " + GetTemporaryDirectory()},
      // The document's text is no format: nothing but one %s is filled in. (Two "%"
      // would already be an environment reference to the variable expansion.)
      {"configuration_no_match_message=\"Nothing fits %n\"", L"Nothing fits %n"},
      {"configuration_no_match_message=\"%d fit\"", L"%d fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    handed.config_file = Write(L"main.xml", Document(unfit + unfit + unfit, c.root));
    Manager manager;
    EXPECT_EQ(c.message, ErrorOf([&] { manager.LoadConfigurations(); }));
  }
  // The substitution itself, for texts the variable expansion lets through.
  EXPECT_EQ(L"3 of %s, 100% %d %n %", NoMatchMessage(L"%s of %s, 100%% %d %n %", 3));
  EXPECT_EQ(L"%", NoMatchMessage(L"%", 0));
}

TEST_F(ConfigManagerTest, ReferenceConfigurationLoadAndListing) {
  handed.config_file =
      Write(L"main.xml",
            Document("<configuration type=\"reference\" language=\"R\"><configfile filename=\"first.xml\" />"
                     "<configfile filename=\"#TEMPPATH\\second.xml\" /><downloaddialog dialog_caption=\"c\">"
                     "<download componentname=\"part\" sourcepath=\"s\" destinationpath=\"d\" /></downloaddialog>"
                     "</configuration>"));
  handed.listing = true;
  Manager manager;
  manager.LoadConfigurations();
  ASSERT_EQ(1u, manager.configurations.size());
  auto reference = std::static_pointer_cast<ReferenceConfiguration>(manager.configurations[0]);
  EXPECT_EQ(L"#TEMPPATH\\second.xml", reference->filename);
  ASSERT_TRUE(reference->download_dialog != nullptr);
  EXPECT_EQ(GetTemporaryDirectory() + L"second.xml", reference->download_dialog->owner_name());
  EXPECT_EQ(L"Reference , lang=R\r\n" + reference->download_dialog->ToString(1), reference->ToString(0));
  EXPECT_EQ(L"  Reference , lang=" + std::to_wstring(GetLcid(kLcidUser)), ReferenceConfiguration().ToString(2));

  handed.listing = false;
  struct Case {
    std::string body;
    std::wstring message;
  } cases[] = {
      {"<configuration type=\"reference\"><file /></configuration>", L"Unexpected node 'file'"},
      // The children are read before the filters, so a bad child wins over a bad filter.
      {"<configuration type=\"reference\" supports_install=\"no\"><x /></configuration>", L"Unexpected node 'x'"},
      {"<configuration type=\"reference\" supports_install=\"no\" />", L"Invalid boolean value: no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    handed.config_file = Write(L"bad.xml", Document(c.body));
    Manager bad;
    EXPECT_EQ(c.message, ErrorOf([&] { bad.LoadConfigurations(); }));
  }
}

TEST_F(ConfigManagerTest, ReferenceDownloadsGoThroughTheDownloadWindow) {
  std::vector<std::wstring> downloads;
  const std::wstring fetched = Write(L"fetched.xml", Document(Install("F")));
  const std::wstring plain = Write(L"plain.xml", Document(Install("P")));
  const std::string with_dialog = "<configuration type=\"reference\"><configfile filename=\"" + WideToAnsi(fetched) +
                                  "\" /><downloaddialog><download componentname=\"f\" sourcepath=\"x\" />"
                                  "</downloaddialog></configuration>";
  handed.config_file = Write(L"main.xml", Document(with_dialog + Reference(plain)));
  {
    Manager manager;
    manager.download_window = [&](const shared_any<DownloadDialog>& dialog) {
      downloads.push_back(dialog->owner_name());
      return true;
    };
    manager.LoadConfigurations();
    EXPECT_EQ((std::vector<std::wstring>{L"F", L"P"}), Languages(manager.configurations));
  }
  // A reference without a download dialog has nothing for the window to run.
  EXPECT_EQ((std::vector<std::wstring>{fetched}), downloads);
  const std::vector<std::wstring> log = TakeLog();
  EXPECT_EQ(2u, Count(log, L"Downloading reference configuration to '" + fetched + L"'"));
  EXPECT_EQ(2u, Count(log, L"Downloading reference configuration to '" + plain + L"'"));
}

// A reference whose download fails fails with it: an older copy at the destination is
// not what the run asked for and is not loaded.
TEST_F(ConfigManagerTest, AFailedReferenceDownloadFailsTheReference) {
  const std::wstring stale = Write(L"stale.xml", Document(Install("Stale")));
  const std::string reference = "<configuration type=\"reference\"><configfile filename=\"" + WideToAnsi(stale) +
                                "\" /><downloaddialog><download componentname=\"f\" sourcepath=\"x\" />"
                                "</downloaddialog></configuration>";
  handed.config_file = Write(L"main.xml", Document(reference));
  Manager manager;
  // The download fails, as the progress dialog reports it.
  manager.download_window = [](const shared_any<DownloadDialog>&) { return false; };
  EXPECT_EQ(L"Error downloading reference configuration '" + stale + L"': the download did not complete",
            ErrorOf([&] { manager.LoadConfigurations(); }));
  EXPECT_TRUE(manager.configurations.empty());
  EXPECT_EQ(0u, Count(TakeLog(), L"Loading configuration file: " + stale));
}

// The document's UI level is in force before the first question is asked.
TEST_F(ConfigManagerTest, DocumentLoadedBeforeAnythingIsAsked) {
  handed.config_file = Write(L"old.xml", "<configurations ui_level=\"silent\"><schema version=\"1.9\" />" +
                                             Install("A") + "</configurations>");
  RefusingManager manager;
  std::wstring loaded;
  manager.on_document_loaded = [&](const ConfigFile& document) {
    loaded = document.file_name + L" " + UILevelName(document.ui_level);
    EXPECT_TRUE(manager.asked.empty());
  };
  EXPECT_NE(L"<no exception>", ErrorOf([&] { manager.LoadConfigurations(); }));
  EXPECT_EQ(handed.config_file + L" silent", loaded);
  EXPECT_EQ(1u, manager.asked.size());
}
