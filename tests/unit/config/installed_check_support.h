// Helpers of the installed-check tests: checks loaded from small XML documents, the log
// lines they wrote; the messages of the errors they threw come from ErrorOf (test_support.h).
#pragma once

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "config/installed_check.h"
#include "config/installed_check_operator.h"
#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/singletons.h"
#include "test_support.h"

// A check of the root element of the document, made the way a component makes it.
inline shared_any<InstalledCheck> LoadCheck(const std::wstring& xml) {
  TiXmlDocument document;
  document.Parse(WideToAnsi(xml).c_str());
  if (document.Error()) ThrowError(L"Bad test document: " + AnsiToWide(document.ErrorDesc()));
  const TiXmlElement* root = document.RootElement();
  shared_any<InstalledCheck> check = XmlName(root) == L"installedcheckoperator"
                                         ? std::make_shared<InstalledCheckOperator>()
                                         : CreateInstalledCheck(XmlAttribute(root, "type"));
  check->Load(root);
  return check;
}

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
