// The configuration document read from real files and from resources of a fixture
// executable: the loaded objects, the log lines and the exact messages of failures.
#include <windows.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/install_configuration.h"
#include "config/installed_check_support.h"
#include "platform/handles.h"
#include "platform/ui_level.h"
#include "session/version.h"

namespace {

// Fixture for tests that load a document from disk. WriteDocument puts bytes in a file whose name
// comes from the running test, ConfigFile::LoadFile reads it, and TearDown deletes it.
class ConfigFileTest : public LoggedTest {
 protected:
  // Runs after failed assertions too, so a failing test leaves no document behind. A test that
  // wrote nothing has an empty path_ and skips the removal.
  void TearDown() override {
    if (!path_.empty() && FileExists(path_)) RemoveFile(path_);
    LoggedTest::TearDown();
  }

  // Writes the bytes to a temporary file of the test's own and returns its path.
  const std::wstring& WriteDocument(const std::string& bytes) {
    // The test's name keeps the documents of different tests apart, for example
    // corvane-config-DocumentErrors.xml. Further calls within one test build the same path and
    // replace the content, so remembering one path is enough for the cleanup.
    path_ = GetTemporaryDirectory() + L"corvane-config-" +
            AnsiToWide(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L".xml";
    WriteWholeFile(path_, ByteBuffer(bytes.begin(), bytes.end()));
    // The reference is to path_ itself. It stays usable across later calls in the same test
    // because they assign the same text again.
    return path_;
  }

  std::wstring path_;
};

// The UTF-8 byte-order mark, three bytes long; the size expected for a document holding nothing
// else depends on that length.
const std::string kBom = "\xEF\xBB\xBF";

}  // namespace

TEST_F(ConfigFileTest, EmptyRootLoadsWithDefaults) {
  // 18 bytes, so the parsing line in the log is expected to say 19.
  const std::string document = "<configurations />";
  ConfigFile file;
  file.LoadFile(WriteDocument(document));
  EXPECT_TRUE(file.configurations.empty());
  // With no schema element the object's own defaults remain. Once a schema element is present, a
  // missing generator becomes empty instead, as ChildrenInAnyOrder shows.
  EXPECT_EQ(L"1", file.schema.version);
  EXPECT_EQ(L"Corvane Draftloom", file.schema.generator);
  EXPECT_EQ(InstallUILevelNotSet, file.ui_level);
  EXPECT_EQ(kLcidUser, file.lcid_type);
  EXPECT_FALSE(file.log_enabled);
  EXPECT_FALSE(file.show_language_selector);
  EXPECT_TRUE(file.fileattributes.attributes.empty());
  EXPECT_EQ(path_, file.file_name);
  // The zero byte appended for the parser is counted.
  EXPECT_EQ((std::vector<std::wstring>{L"Loading configuration file: " + path_,
                                       L"Parsing: " + std::to_wstring(document.size() + 1) + L" bytes",
                                       L"--- Read 0 configuration(s)"}),
            TakeLog());
}

TEST_F(ConfigFileTest, RootAttributesInUtf8) {
  // "Langue fran\u00e7aise" and the Japanese for "language" stay intact through UTF-8.
  ConfigFile file;
  // The literal is split after \xA7 because a hex escape takes in every hex digit that follows,
  // and the "a" of "aise" would become part of it.
  file.LoadFile(WriteDocument(
      kBom +
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<configurations ui_level=\"silent\" lcid_type=\"System\" fileversion=\"1.2.3.4\" productversion=\"5.6\"\n"
      "  log_enabled=\"TRUE\" log_file=\"#TEMPPATH\\setup.log\" show_language_selector=\"True\"\n"
      "  language_selector_title=\"Langue fran\xC3\xA7"
      "aise\" language_selector_ok=\"\xE8\xA8\x80\xE8\xAA\x9E\"\n"
      "  language_selector_cancel=\"Abbrechen\" configuration_no_match_message=\"%OS% not supported\" />"));
  EXPECT_EQ(InstallUILevelSilent, file.ui_level);
  EXPECT_EQ(kLcidSystem, file.lcid_type);
  EXPECT_EQ(L"1.2.3.4", file.fileversion);
  EXPECT_EQ(L"5.6", file.productversion);
  // Booleans are read without regard to case: "TRUE" here and "True" for the selector both count.
  // The values of ui_level and lcid_type are matched with their case.
  EXPECT_TRUE(file.log_enabled);
  // Texts are stored as read: expansion happens where they are used.
  EXPECT_EQ(L"#TEMPPATH\\setup.log", file.log_file);
  EXPECT_TRUE(file.show_language_selector);
  EXPECT_EQ(L"Langue fran\u00e7aise", file.language_selector_title);
  // Each character comes from three UTF-8 bytes: E8 A8 80 gives U+8A00 and E8 AA 9E gives U+8A9E.
  EXPECT_EQ(L"\u8a00\u8a9e", file.language_selector_ok);
  EXPECT_EQ(L"Abbrechen", file.language_selector_cancel);
  EXPECT_EQ(L"%OS% not supported", file.configuration_no_match_message);
}

TEST_F(ConfigFileTest, UILevelAndLcidTypeValues) {
  // An unrecognised ui_level, including "Full" with a capital, quietly falls back to not set. An
  // empty lcid_type counts as absent, whereas an unknown one is an error, which DocumentErrors
  // covers.
  struct Case {
    const char* attributes;
    InstallUILevel ui_level;
    LcidType lcid_type;
  } cases[] = {
      {"", InstallUILevelNotSet, kLcidUser},
      {"ui_level=\"full\" lcid_type=\"UserExe\"", InstallUILevelFull, kLcidUserExe},
      {"ui_level=\"Full\" lcid_type=\"\"", InstallUILevelNotSet, kLcidUser},
      {"ui_level=\"basic\" lcid_type=\"User\"", InstallUILevelBasic, kLcidUser},
      {"ui_level=\"quiet\"", InstallUILevelNotSet, kLcidUser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    // A new object for each row, so that a value set by one row cannot pass for the default
    // expected in the next.
    ConfigFile file;
    file.LoadFile(WriteDocument(std::string("<configurations ") + c.attributes + " />"));
    EXPECT_EQ(c.ui_level, file.ui_level);
    EXPECT_EQ(c.lcid_type, file.lcid_type);
  }
}

TEST_F(ConfigFileTest, ChildrenInAnyOrder) {
  ConfigFile file;
  file.LoadFile(
      WriteDocument("<configurations>\n"
                    "  <configuration type=\"install\" language=\"A\" />\n"
                    "  <!-- comments and text between the children are skipped -->\n"
                    "  loose text\n"
                    "  <schema version=\"1.0\" generator=\"first\" />\n"
                    "  <fileattributes>\n"
                    "    <fileattribute name=\"ProductName\" value=\"Old\" />\n"
                    "    <!-- a comment -->\n"
                    "    <fileattribute name=\"ProductName\" value=\"New\" />\n"
                    "  </fileattributes>\n"
                    "  <configuration type=\"install\" language=\"B\" />\n"
                    "  <schema version=\"2.0.3704.0\" />\n"
                    "  <fileattributes><fileattribute name=\"CompanyName\" value=\"Corvane\" /></fileattributes>\n"
                    "</configurations>"));
  // Stops the test here if the count is wrong, since the lines below index into the vector.
  ASSERT_EQ(2u, file.configurations.size());
  EXPECT_EQ(L"A", file.configurations[0]->language);
  EXPECT_EQ(L"B", file.configurations[1]->language);
  EXPECT_EQ(configuration_install, file.configurations[1]->type);
  // The later schema wins, and its absent generator is stored as empty text.
  EXPECT_EQ(L"2.0.3704.0", file.schema.version);
  EXPECT_EQ(L"", file.schema.generator);
  // Unlike schema, a second fileattributes element adds to the first. Three entries were read, but
  // the two for ProductName share one key and the later value replaces the earlier, which leaves
  // two.
  ASSERT_EQ(2u, file.fileattributes.attributes.size());
  EXPECT_EQ(L"New", file.fileattributes.attributes.at(L"ProductName")->value);
  EXPECT_EQ(L"Corvane", file.fileattributes.attributes.at(L"CompanyName")->value);

  std::vector<std::wstring> log = TakeLog();
  // The count line gives the size of the collection, not the number of elements read: two
  // ProductName entries yield "Read 1", and the second block, with a single entry, yields the
  // running total of 2.
  std::vector<std::wstring> expected_tail = {
      L"Loaded schema: version=1.0, generator=first",
      L"Read file attribute: name=ProductName, value=Old",
      L"Read file attribute: name=ProductName, value=New",
      L"Read 1 file attribute(s)",
  };
  // Guards the iterator arithmetic below, which reaches begin() + 7. The three entries skipped are
  // those logged before the first schema is read.
  ASSERT_GE(log.size(), 7u) << Lines(log);
  EXPECT_EQ(expected_tail, std::vector<std::wstring>(log.begin() + 3, log.begin() + 7)) << Lines(log);
  EXPECT_EQ(L"Read 2 file attribute(s)", log[log.size() - 2]);
  EXPECT_EQ(L"--- Read 2 configuration(s)", log.back());
}

TEST_F(ConfigFileTest, FileAttributeNamesAreExpanded) {
  // The variable belongs to the whole process, so it is removed again right after the load and
  // before the first assertion that could leave the test early.
  SetEnvironmentVariableW(L"CORVANE_TEST_ATTRIBUTE", L"FileVersion");
  ConfigFile file;
  file.LoadFile(
      WriteDocument("<configurations><fileattributes>"
                    "<fileattribute name=\"%CORVANE_TEST_ATTRIBUTE%\" value=\"%CORVANE_TEST_ATTRIBUTE% 1\" />"
                    "</fileattributes></configurations>"));
  SetEnvironmentVariableW(L"CORVANE_TEST_ATTRIBUTE", nullptr);
  // Checked with count first because at() throws on a missing key.
  ASSERT_EQ(1u, file.fileattributes.attributes.count(L"FileVersion"));
  // The entry keeps the attribute as read; the key and the log line are expanded.
  EXPECT_EQ(L"%CORVANE_TEST_ATTRIBUTE%", file.fileattributes.attributes.at(L"FileVersion")->name);
  std::vector<std::wstring> log = TakeLog();
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), L"Read file attribute: name=FileVersion, value=FileVersion 1"))
      << Lines(log);
}

// Covers two families of failure. Text that cannot be turned into a tree is reported with the
// prefix "Error loading configuration: ", while complaints about the nodes and attributes of a
// parsed tree carry their bare message.
TEST_F(ConfigFileTest, DocumentErrors) {
  struct Case {
    const char* title;
    // A std::string rather than a plain pointer because UTF-16 text contains zero bytes. Such rows
    // give the length explicitly, since construction from a bare literal would stop at the first
    // zero: "<c/>" in little-endian is 4 characters of 2 bytes, hence 8.
    std::string bytes;
    // Compared as a whole, so any change of wording, prefix or position in the loader has to be
    // repeated here.
    std::wstring message;
  } cases[] = {
      // Parser errors carry TinyXML's own description and its 1-based position.
      {"only a byte-order mark", kBom, L"Error loading configuration: Error document empty. (position unknown)"},
      {"unclosed element", "<configurations>\n  <configuration type=\"install\">\n</configurations>",
       L"Error loading configuration: Error reading end tag. at 3:16"},
      {"UTF-16 without a byte-order mark", std::string("<\0c\0/\0>\0", 8),
       L"Error loading configuration: UTF-16 text (little-endian) without a byte-order mark; save the document as "
       L"UTF-8, or as UTF-16 with a byte-order mark"},
      {"UTF-16 big-endian without a byte-order mark", std::string("\0<\0c\0/\0>", 8),
       L"Error loading configuration: UTF-16 text (big-endian) without a byte-order mark; save the document as "
       L"UTF-8, or as UTF-16 with a byte-order mark"},
      {"UTF-16 with an odd byte", std::string("\xFF\xFE<\0c\0/\0>\0\n", 11),
       L"Error loading configuration: UTF-16 text with an odd number of bytes (11)"},
      {"UTF-16 with an unpaired surrogate",
       std::string("\xFF\xFE<\0\x00\xD8"
                   "c\0/\0>\0",
                   12),
       L"Error loading configuration: UTF-16 text that is not valid (a surrogate without its pair)"},
      {"UTF-16 that is not well-formed", std::string("\xFE\xFF\0<\0c\0>\0\n\0<\0/\0d\0>", 20),
       L"Error loading configuration: Error reading end tag. at 2:1"},
      {"no element at all", "<!-- nothing -->", L"Expected 'configurations' node"},
      {"wrong root", "<configuration type=\"install\" />", L"Expected 'configurations' node, got 'configuration'"},
      {"unknown child", "<configurations><foo /></configurations>", L"Unexpected node 'foo'"},
      {"names keep their case", "<configurations><Schema /></configurations>", L"Unexpected node 'Schema'"},
      {"unknown configuration type", "<configurations><configuration type=\"Install\" /></configurations>",
       L"Invalid configuration type 'Install'"},
      {"configuration without a type", "<configurations><configuration /></configurations>",
       L"Invalid configuration type ''"},
      {"unknown child of a reference configuration",
       "<configurations><configuration type=\"reference\"><foo /></configuration></configurations>",
       L"Unexpected node 'foo'"},
      {"bad lcid_type", "<configurations lcid_type=\"user\" />", L"Invalid LCID type: user"},
      {"bad log_enabled", "<configurations log_enabled=\"yes\" />", L"Invalid boolean value: yes"},
      {"bad show_language_selector", "<configurations show_language_selector=\"1\" />", L"Invalid boolean value: 1"},
      {"first bad attribute wins", "<configurations lcid_type=\"x\" log_enabled=\"y\" />", L"Invalid LCID type: x"},
      {"unknown file attribute child",
       "<configurations><fileattributes><attribute /></fileattributes></configurations>",
       L"Unexpected node 'attribute'"},
      {"bad supports_install",
       "<configurations><configuration type=\"install\" supports_install=\"no\" /></configurations>",
       L"Invalid boolean value: no"},
      {"bad install boolean", "<configurations><configuration type=\"install\" auto_start=\"on\" /></configurations>",
       L"Invalid boolean value: on"},
      {"unknown os_filter_min",
       "<configurations><configuration type=\"install\" os_filter_min=\"win3.1\" /></configurations>",
       L"Unsupported operating system code: win3.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ConfigFile file;
    const std::wstring& path = WriteDocument(c.bytes);
    // ErrorOf runs the load and hands back the text of the exception, which lets each row compare
    // it like any other value.
    EXPECT_EQ(c.message, ErrorOf([&] { file.LoadFile(path); }));
    // A failed load does not claim the file.
    EXPECT_EQ(L"", file.file_name);
  }
}

namespace {

// |levels| nested elements below the root, each opened on a line of its own.
std::string Nested(const std::string& element, int levels, const std::string& attributes = "") {
  std::string text = "<configurations>";
  for (int i = 0; i < levels; ++i) text += "\n<" + element + attributes + ">";
  // The end tags all follow on the last line, so they do not disturb the line numbers of the start
  // tags.
  for (int i = 0; i < levels; ++i) text += "</" + element + ">";
  return text + "</configurations>";
}

}  // namespace

TEST_F(ConfigFileTest, NestingBeyondTheLimitIsRefusedBeforeParsing) {
  struct Case {
    const char* title;
    std::string bytes;
    std::wstring message;  // empty: the nesting is allowed and the document's own error follows
  } cases[] = {
      // 12,000 levels used to overflow the stack inside the parser.
      {"12,000 unknown elements", Nested("x", 12000),
       L"Error loading configuration: Elements nested deeper than 256 levels at 257:1"},
      {"unclosed elements count as well", Nested("a", 300).substr(0, 16 + 300 * 4),
       L"Error loading configuration: Elements nested deeper than 256 levels at 257:1"},
      {"exactly the limit", Nested("x", 255), L"Unexpected node 'x'"},
      // Quoted ">" and "/>", comments, CDATA and declarations do not fool the count.
      {"markup inside values and comments",
       Nested("x", 300, " a=\"/>\" b='>' c = \"<x>\"").replace(16, 0, "<!-- <x> --><![CDATA[<x>]]><?xml <x>?>"),
       L"Error loading configuration: Elements nested deeper than 256 levels at 257:1"},
      {"self-closing elements do not nest",
       "<configurations>" +
           [] {
             std::string many;
             // A thousand siblings are far more than 256 elements, yet each closes itself and none
             // lies deeper than level 2. The load therefore gets as far as rejecting the unknown
             // node.
             for (int i = 0; i < 1000; ++i) many += "<x a=\"1\"/>";
             return many;
           }() +
           "</configurations>",
       L"Unexpected node 'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ConfigFile file;
    const std::wstring& path = WriteDocument(c.bytes);
    EXPECT_EQ(c.message, ErrorOf([&] { file.LoadFile(path); }));
  }
}

TEST_F(ConfigFileTest, Utf16DocumentsWithAByteOrderMarkAreRead) {
  // "Fran\u00e7ais" and the Japanese for "language" in a document that says it is UTF-16.
  const std::wstring text =
      L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<configurations language_selector_title=\"Fran\u00e7ais\" "
      L"language_selector_ok=\"\u8a00\u8a9e\"><configuration type=\"install\" language=\"\U0001F600\" "
      L"/></configurations>";
  // The same text is written in both byte orders, and the results must be identical.
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    // wchar_t is 16 bits wide on Windows, so the loop visits UTF-16 code units. The emoji U+1F600
    // passes through as the two surrogates D83D and DE00, and the reader has to join them again.
    for (wchar_t c : text) {
      // For U+8A00, low is 00 and high is 8A, written as 00 8A in little-endian and 8A 00 in
      // big-endian.
      const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
      bytes += little ? std::string{low, high} : std::string{high, low};
    }
    ConfigFile file;
    file.LoadFile(WriteDocument(bytes));
    EXPECT_EQ(L"Fran\u00e7ais", file.language_selector_title);
    EXPECT_EQ(L"\u8a00\u8a9e", file.language_selector_ok);
    ASSERT_EQ(1u, file.configurations.size());
    EXPECT_EQ(L"\U0001F600", file.configurations[0]->language);
    // The size logged is that of the file as read, before conversion.
    EXPECT_EQ(L"Parsing: " + FormatBytes(static_cast<uint32_t>(bytes.size() + 1)), TakeLog()[1]);
  }
}

// Children are stored as they are read and nothing is rolled back on an error. Code that catches
// the exception therefore sees a partly filled object.
TEST_F(ConfigFileTest, FailureKeepsConfigurationsReadSoFar) {
  ConfigFile file;
  const std::wstring& path =
      WriteDocument("<configurations><configuration type=\"install\" language=\"A\" /><bar /></configurations>");
  EXPECT_EQ(L"Unexpected node 'bar'", ErrorOf([&] { file.LoadFile(path); }));
  ASSERT_EQ(1u, file.configurations.size());
  EXPECT_EQ(L"A", file.configurations[0]->language);
}

TEST_F(ConfigFileTest, EmptyAndMissingFiles) {
  ConfigFile file;
  const std::wstring& path = WriteDocument("");
  // The size is logged before the emptiness check, so even this failure leaves a parsing line,
  // which counts just the appended zero and uses the singular "byte".
  EXPECT_EQ(L"Error loading file: " + path + L", file is empty", ErrorOf([&] { file.LoadFile(path); }));
  EXPECT_EQ((std::vector<std::wstring>{L"Loading configuration file: " + path, L"Parsing: 1 byte"}), TakeLog());

  // Same file as before with new content. Three bytes of mark plus the appended zero make the 4
  // bytes logged, so the document is not taken for an empty file and fails later, in the parser.
  const std::wstring bom_path = WriteDocument(kBom);
  EXPECT_NE(L"<no exception>", ErrorOf([&] { file.LoadFile(bom_path); }));
  EXPECT_EQ(L"Parsing: 4 bytes", TakeLog().back());

  // Nothing creates this file, so it is not recorded in path_ and needs no cleanup.
  const std::wstring missing = GetTemporaryDirectory() + L"corvane-config-missing.xml";
  // Win32 error 2, file not found, appears as an HRESULT: 0x80070000 plus 2 gives 0x80070002.
  const std::wstring message = ErrorOf([&] { file.LoadFile(missing); });
  // The whole-file read's own message, naming the path.
  EXPECT_TRUE(StartsWith(message, L"0x80070002 - ")) << WideToAnsi(message);
  EXPECT_NE(std::wstring::npos, message.find(missing)) << WideToAnsi(message);
}

TEST_F(ConfigFileTest, ListingOfAllConfigurations) {
  ConfigFile file;
  file.LoadFile(
      WriteDocument("<configurations>"
                    "<configuration type=\"install\" language=\"English\" os_filter=\"win7\" />"
                    "<configuration type=\"install\" lcid_filter=\"1031\" processor_architecture_filter=\"x86\""
                    " os_filter_min=\"winXP\" os_filter_max=\"win7Max\" />"
                    "</configurations>"));
  // Each configuration is one line followed by a blank one, and filters that were not set are left
  // out. Without a language, lang shows the lcid_filter. The os_filter code is printed as written,
  // while the minimum and maximum appear as readable names, "win7Max" becoming "Windows 7+".
  EXPECT_EQ(
      L"Install, lang=English, os=win7\r\n\r\n"
      L"Install, lang=1031, pa=x86, os_filter_min=Windows XP, os_filter_max=Windows 7+\r\n\r\n",
      file.ToString());
}

namespace {

// The fixture executable loaded as data: its resources, none of its code.
class ConfigResourceTest : public LoggedTest {
 protected:
  // A fatal assertion in SetUp keeps GoogleTest from running the test body, so the tests can use
  // module_ without checking it themselves.
  void SetUp() override {
    LoggedTest::SetUp();
    module_.reset(LoadLibraryExW(TestDataPath(L"config/resources.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module_) << GetLastError();
  }
  // Held for the whole test, since every LoadResource call finds its data through this handle.
  ModuleHandle module_;
};

}  // namespace

TEST_F(ConfigResourceTest, LoadsEmbeddedDocument) {
  ConfigFile file;
  // The resource type comes first and the name second, the reverse of the Win32 FindResource call.
  file.LoadResource(L"CUSTOM", L"RES_CONFIGURATION", module_.get());
  // There is no path to report, so file_name holds a label built from the resource name.
  EXPECT_EQ(L"Resource: RES_CONFIGURATION", file.file_name);
  EXPECT_EQ(InstallUILevelBasic, file.ui_level);
  EXPECT_EQ(L"fixture", file.schema.generator);
  ASSERT_EQ(1u, file.configurations.size());
  EXPECT_EQ(L"Fran\u00e7ais", file.configurations[0]->language);
  std::vector<std::wstring> log = TakeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(L"Loaded configuration from embedded resource 'RES_CONFIGURATION'", log.front());
}

TEST_F(ConfigResourceTest, ResourceErrors) {
  ConfigFile file;
  // The description and position have the same form as for a file, but the prefix names the
  // resource instead.
  EXPECT_EQ(L"Error parsing 'RES_BROKEN resource: Error reading end tag. at 3:16",
            ErrorOf([&] { file.LoadResource(L"CUSTOM", L"RES_BROKEN", module_.get()); }));
  // 1814 (0x716): the specified resource name cannot be found in the image file.
  const std::wstring missing = ErrorOf([&] { file.LoadResource(L"CUSTOM", L"RES_NONE", module_.get()); });
  // Only the beginning is compared because the remainder is not fixed here; 0x716 appears as an
  // HRESULT, 0x80070716.
  EXPECT_TRUE(StartsWith(missing, L"0x80070716 - Invalid CUSTOM resource: RES_NONE: ")) << WideToAnsi(missing);
  // Both failures above used this one object, and neither may set the name, which is filled in
  // only by a load that succeeds.
  EXPECT_EQ(L"", file.file_name);
}
