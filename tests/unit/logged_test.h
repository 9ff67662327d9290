// The fixture of every test that reads the log lines the code under test wrote, from
// the session layer up.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/singletons.h"

// Gives every test the singletons and a log file of its own; TakeLog hands over the
// lines written so far, without their time stamps.
class LoggedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_path_ = GetTemporaryDirectory() + L"corvane-checks-" +
                AnsiToWide(::testing::UnitTest::GetInstance()->current_test_info()->name()) + L".log";
    if (FileExists(log_path_)) RemoveFile(log_path_);
    StartLog();
  }
  void TearDown() override {
    ReleaseSingletons();
    if (FileExists(log_path_)) RemoveFile(log_path_);
  }

  std::vector<std::wstring> TakeLog() {
    ReleaseSingletons();  // closes the file so it can be read
    std::vector<std::wstring> lines;
    if (FileExists(log_path_)) {
      ByteBuffer data = ReadWholeFile(log_path_);
      RemoveFile(log_path_);
      std::wstring text = AnsiToWide(std::string(data.begin(), data.end()));
      for (const std::wstring& record : Split(text, L"\r\n")) {
        if (record.empty()) continue;
        size_t tab = record.find(L'\t');
        lines.push_back(tab == std::wstring::npos ? record : record.substr(tab + 1));
      }
    }
    StartLog();
    return lines;
  }

 private:
  void StartLog() {
    CreateSingletons();
    Log().SetLogFile(log_path_);
    Log().logging_enabled = true;
  }
  std::wstring log_path_;
};

inline std::string Lines(const std::vector<std::wstring>& lines) { return WideToAnsi(Join(lines, L"\n")); }
