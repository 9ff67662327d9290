// The result file: JSON text for any text, the document's parts that no run of the
// end-to-end tests reaches (a configuration an error ended, the layout's summary), and
// a write that replaces the file in one step or reports why it could not.
#include <gtest/gtest.h>

#include <string>

#include "app/run_result.h"
#include "logged_test.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

class RunResultTest : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    folder_ = GetTemporaryDirectory() + L"corvane-run-result";
    DeleteDirectory(folder_, kDeleteAll);
    CreateDirectories(folder_);
  }
  void TearDown() override {
    DeleteDirectory(folder_, kDeleteAll);
    LoggedTest::TearDown();
  }
  std::wstring folder_;
};

TEST(JsonString, EscapesWhatJsonMustAndWritesTheRestAsUtf8) {
  struct Case {
    std::wstring text;
    std::string utf8;
  } cases[] = {
      {L"plain", "\"plain\""},
      {L"", "\"\""},
      {L"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
      {L"\t\n\r\x01\x1f\x7f", "\"\\u0009\\u000a\\u000d\\u0001\\u001f\x7f\""},
      {L"caf\u00e9 \u4e2d", "\"caf\xc3\xa9 \xe4\xb8\xad\""},
      {L"\xd83d\xde00", "\"\xf0\x9f\x98\x80\""},
      // A lone surrogate cannot be UTF-8: the replacement character stands for it.
      {L"a\xd800"
       L"b\xdc00",
       "\"a\xef\xbf\xbd"
       "b\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(WideToUtf8(JsonString(c.text)), c.utf8) << WideToAnsi(c.text);
}

TEST_F(RunResultTest, AnUnfinishedConfigurationAndTheLayoutsSummary) {
  RunResult result;
  result.BeginConfiguration(L"First");
  result.EndConfiguration(3010);
  result.BeginConfiguration(L"");
  result.SetLayout(12, 4294967296ULL + 5, 1);
  result.AddError(L"Error: \"x\"");
  const std::wstring json = result.ToJson(-1);
  EXPECT_EQ(json.substr(0, 56), L"{\"format\":1,\"exit_code\":-1,\"meaning\":\"Failed with an err");
  // The second configuration never ended: -1, as an error ends a run.
  EXPECT_NE(json.find(L"\"configurations\":[{\"caption\":\"First\",\"result\":3010,\"components\":[]},"
                      L"{\"caption\":null,\"result\":-1,\"components\":[]}],\"errors\":[\"Error: \\\"x\\\"\"],"
                      L"\"listing\":null,\"layout\":{\"files\":12,\"bytes\":4294967301,\"failed\":1}}\r\n"),
            std::wstring::npos)
      << WideToAnsi(json);
}

TEST_F(RunResultTest, WriteReplacesTheFileInOneStepOrLogsWhy) {
  RunResult result;
  result.path = folder_ + L"\\result.json";
  WriteWholeFile(result.path, ByteBuffer{'o', 'l', 'd'});
  result.Write(0);
  const ByteBuffer written = ReadWholeFile(result.path);
  EXPECT_EQ(std::string(written.begin(), written.end()), WideToUtf8(result.ToJson(0)));

  // A folder in the way: nothing thrown, nothing left beside it, the reason logged.
  result.path = folder_ + L"\\in-the-way";
  CreateDirectories(result.path);
  result.Write(0);
  bool logged = false;
  for (const std::wstring& line : TakeLog()) {
    logged = logged || StartsWith(line, L"Error writing the result file \"" + result.path + L"\": ");
  }
  EXPECT_TRUE(logged);
  EXPECT_TRUE(DirectoryExists(result.path));
  WIN32_FIND_DATAW found = {};
  FindHandle search(FindFirstFileW((folder_ + L"\\*.tmp").c_str(), &found));
  EXPECT_FALSE(search) << WideToAnsi(found.cFileName);
}

}  // namespace
