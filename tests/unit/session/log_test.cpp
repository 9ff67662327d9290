// The log on real files: record format, appending, the first open, errors, threads.
#include <windows.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/singletons.h"

namespace {

// Each test starts with new singletons and without its folder. The process id in the folder name
// keeps test processes running at the same time apart.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSingletons();
    folder_ = CombinePath(GetTemporaryDirectory(), L"corvane-log-test-" + std::to_wstring(GetCurrentProcessId()));
    DeleteDirectory(folder_, 7);
  }
  void TearDown() override {
    // The singletons go first because releasing them closes the log file; Windows may refuse to
    // delete a folder that holds an open one.
    ReleaseSingletons();
    DeleteDirectory(folder_, 7);
  }
  std::string Contents(const std::wstring& path) {
    // Binary mode keeps the \r\n pairs that the tests split on; text mode would turn them into
    // single line feeds. A file that cannot be opened reads as an empty string.
    std::ifstream in(WideToAnsi(path), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  std::wstring folder_;
};

// No test step turns logging on, so this also pins that it starts switched off. Naming the file
// must not create its folder either.
TEST_F(LogTest, NothingIsWrittenWhileLoggingIsOff) {
  const std::wstring path = CombinePath(folder_, L"off.log");
  Log().SetLogFile(path);
  LogLine(L"dropped");
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(DirectoryExists(folder_));
}

TEST_F(LogTest, RecordsAreTimeStampedAnsiLinesAppendedAcrossRuns) {
  const std::wstring path = CombinePath(folder_, L"nested\\deeper\\run.log");
  // Each pass plays one run of the program. The settings are made again because the singletons are
  // new in each pass, and the nested folders are left for the log to create.
  for (const wchar_t* text : {L"first run", L"second run"}) {
    Log().logging_enabled = true;
    Log().SetLogFile(path);
    LogLine(L"");  // an empty line writes nothing, not even a time stamp
    LogLine(text);
    LogLine(L"two\nlines");
    ReleaseSingletons();  // closes the file, as the end of a run does
    CreateSingletons();
  }
  const std::string contents = Contents(path);
  std::vector<std::string> records;
  size_t start = 0;
  // Only \r\n ends a record, so the bare line feed inside "two\nlines" stays within its record.
  // After the loop, start lies behind the last terminator and equals the file size if nothing is
  // left over.
  for (size_t end; (end = contents.find("\r\n", start)) != std::string::npos; start = end + 2) {
    records.push_back(contents.substr(start, end - start));
  }
  EXPECT_EQ(start, contents.size()) << "the file ends with a whole record";
  // Two passes with two non-empty lines each give four records.
  ASSERT_EQ(records.size(), 4u);
  // A record is a 19-character time stamp, a tab at index 19 and the text from index 20.
  for (const std::string& record : records) {
    ASSERT_GT(record.size(), 20u);
    EXPECT_EQ(record[19], '\t');
    EXPECT_EQ(record[4], '-');
    EXPECT_EQ(record[13], ':');
  }
  EXPECT_EQ(records[0].substr(20), "first run");
  EXPECT_EQ(records[1].substr(20), "two\nlines");
  EXPECT_EQ(records[2].substr(20), "second run");
}

TEST_F(LogTest, DefaultNameIsInTheTemporaryFolder) {
  Log().logging_enabled = true;
  LogLine(L"default name");
  EXPECT_EQ(Log().file_name(), CombinePath(GetTemporaryDirectory(), L"CorvaneLog.txt"));
  EXPECT_TRUE(FileExists(Log().file_name()));
}

TEST_F(LogTest, UnwritablePathFailsAndIsRetriedOnTheNextLine) {
  CreateDirectories(folder_);
  const std::wstring path = CombinePath(folder_, L"is-a-directory");
  // A folder that already has the log's name makes opening the file fail.
  CreateDirectories(path);
  Log().logging_enabled = true;
  Log().SetLogFile(path);
  try {
    LogLine(L"line");
    // FAIL records the failure and returns from the test; it throws nothing, so the handler below
    // does not catch it.
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(StartsWith(ErrorText(e), L"0x")) << ErrorText(e);
    EXPECT_NE(ErrorText(e).find(L" - Error creating or opening \"" + path + L"\": "), std::wstring::npos)
        << ErrorText(e);
  }
  // Once the folder is gone the name is free. The next line must open the file without another
  // SetLogFile call.
  RemoveDirectoryW(path.c_str());
  LogLine(L"now it opens");
  EXPECT_TRUE(FileExists(path));
}

TEST_F(LogTest, TwoThreadsNeverBreakARecord) {
  const std::wstring path = CombinePath(folder_, L"threads.log");
  Log().logging_enabled = true;
  Log().SetLogFile(path);
  const int kLines = 400;
  auto writer = [&](wchar_t letter) {
    for (int i = 0; i < kLines; ++i) LogLine(std::wstring(120, letter));
  };
  std::thread a(writer, L'a');
  std::thread b(writer, L'b');
  a.join();
  b.join();
  ReleaseSingletons();
  CreateSingletons();
  const std::string contents = Contents(path);
  int count_a = 0, count_b = 0;
  size_t start = 0;
  for (size_t end; (end = contents.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string text = contents.substr(start + 20, end - start - 20);
    if (text == std::string(120, 'a'))
      ++count_a;
    else if (text == std::string(120, 'b'))
      ++count_b;
    else
      ADD_FAILURE() << "broken record: " << text;
  }
  EXPECT_EQ(count_a, kLines);
  EXPECT_EQ(count_b, kLines);
}

}  // namespace
