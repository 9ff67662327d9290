// Extraction of embedded cabinets through the real cabinet.dll: gcab-made MSZIP and
// hand-written spanned and crafted cabinets, embedded as "RES_CAB" resources of
// tests/data/cabinets/cabinets.exe (see tests/fixtures/cabinets/make_cabinets.py),
// extracted into a temporary folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "app/singletons.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/guid.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "test_support.h"
#include "transfer/cabinet.h"
#include "transfer/extract_component.h"

namespace {

std::wstring DataPath(const std::wstring& relative) { return TestDataPath(L"cabinets/" + relative); }

ByteBuffer ReadBytes(const std::wstring& path) { return ReadWholeFile(path); }

class CabinetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSingletons();
    module_.reset(LoadLibraryExW(DataPath(L"cabinets.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module_) << "fixture module missing";
    root_ = GetTemporaryDirectory() + L"corvane-cab-" + NewGuidString();
    target_ = root_ + L"\\out";
    CreateDirectories(root_);
  }
  void TearDown() override {
    ClearAttributes(root_);
    DeleteDirectory(root_, kDeleteAll);
    ReleaseSingletons();
  }

  static void ClearAttributes(const std::wstring& folder) {
    WIN32_FIND_DATAW entry = {};
    FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!search) return;
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      SetFileAttributesW((folder + L"\\" + name).c_str(), entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY
                                                              ? FILE_ATTRIBUTE_DIRECTORY
                                                              : FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ClearAttributes(folder + L"\\" + name);
    } while (FindNextFileW(search.get(), &entry));
  }

  // Runs the extraction of |id| on its worker; returns the error text, empty on success.
  std::string Run(ExtractCabProcessor& processor) {
    processor.cab_path = target_;
    try {
      processor.Start();
      processor.End();
    } catch (const std::exception& error) {
      return error.what();
    }
    return std::string();
  }

  std::string RunId(const std::wstring& id) {
    ExtractCabProcessor processor(module_.get(), id, [this](const std::wstring& text) { status_.push_back(text); });
    return Run(processor);
  }

  void ExpectSameFile(const std::wstring& source, const std::wstring& extracted) {
    ASSERT_TRUE(FileExists(extracted)) << WideToAnsi(extracted);
    EXPECT_TRUE(ReadBytes(source) == ReadBytes(extracted)) << WideToAnsi(extracted);
  }

  ModuleHandle module_;
  std::wstring root_;
  std::wstring target_;
  std::vector<std::wstring> status_;
};

TEST(ComponentKey, KeysAndCabinetNames) {
  struct Case {
    const wchar_t* id;
    const wchar_t* key;
    const wchar_t* first;
  } cases[] = {
      {L"", L"", L"SETUP_1.CAB"},
      {L"my tool-1.0", L"MY_TOOL_1_0", L"SETUP_MY_TOOL_1_0_1.CAB"},
      {L"vc.Redist x64", L"VC_REDIST_X64", L"SETUP_VC_REDIST_X64_1.CAB"},
      {L"caf\u00e9", L"CAF\u00c9", L"SETUP_CAF\u00c9_1.CAB"},
  };
  for (const Case& c : cases) {
    ExtractCabProcessor processor(nullptr, c.id);
    EXPECT_EQ(c.key, processor.component_key()) << WideToAnsi(c.id);
    EXPECT_EQ(c.first, processor.GetCabName(1));
  }
  EXPECT_EQ(L"SETUP_12.CAB", ExtractCabProcessor(nullptr, L"").GetCabName(12));
}

TEST_F(CabinetTest, CountsConsecutiveCabinetsOnly) {
  struct Case {
    const wchar_t* id;
    unsigned count;
  } cases[] = {{L"", 1}, {L"span", 3}, {L"my tool-1.0", 1}, {L"absent", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.count, ExtractCabProcessor(module_.get(), c.id).GetCabCount()) << WideToAnsi(c.id);
  }
}

TEST_F(CabinetTest, ExtractsMszipCabinetWithDatesAndProgress) {
  ASSERT_EQ("", RunId(L""));
  const std::wstring source = DataPath(L"src\\plain\\");
  for (const wchar_t* name : {L"big.bin", L"docs\\readme.txt", L"empty.txt"}) {
    ExpectSameFile(source + name, target_ + L"\\" + name);
    WIN32_FILE_ATTRIBUTE_DATA stored = {};
    WIN32_FILE_ATTRIBUTE_DATA extracted = {};
    ASSERT_TRUE(GetFileAttributesExW((source + name).c_str(), GetFileExInfoStandard, &stored));
    ASSERT_TRUE(GetFileAttributesExW((target_ + L"\\" + name).c_str(), GetFileExInfoStandard, &extracted));
    EXPECT_EQ(0, CompareFileTime(&stored.ftLastWriteTime, &extracted.ftLastWriteTime)) << WideToAnsi(name);
  }
  // With the one-second interval a quick file reports its start and its end only.
  const std::vector<std::wstring> expected = {
      L"big.bin - 300KB",         L"big.bin - 0%",         L"big.bin - 100%",
      L"readme.txt - 500 bytes",  L"docs\\readme.txt - 0%", L"docs\\readme.txt - 100%",
      L"empty.txt - 0 bytes",     L"empty.txt - 100%",
  };
  EXPECT_EQ(expected, status_);
}

TEST_F(CabinetTest, IntervalZeroReportsEveryWrite) {
  ExtractCabProcessor processor(module_.get(), L"", [this](const std::wstring& text) { status_.push_back(text); });
  processor.progress_interval = 0;
  ASSERT_EQ("", Run(processor));
  std::vector<int> percentages;
  for (const std::wstring& text : status_) {
    if (StartsWith(text, L"big.bin - ") && EndsWith(text, L"%")) {
      percentages.push_back(ParseInt(text.substr(10, text.size() - 11)));
    }
  }
  ASSERT_GE(percentages.size(), 10u);  // 300 KB in blocks of 32 KB
  EXPECT_EQ(0, percentages.front());
  EXPECT_EQ(100, percentages.back());
  for (size_t i = 1; i < percentages.size(); ++i) EXPECT_LE(percentages[i - 1], percentages[i]);
}

TEST_F(CabinetTest, ExtractsSpannedSetOfThree) {
  ASSERT_EQ("", RunId(L"span"));
  for (const wchar_t* name : {L"one.bin", L"cross.bin", L"three.bin"}) {
    ExpectSameFile(DataPath(L"src\\span\\") + name, target_ + L"\\" + name);
  }
}

TEST_F(CabinetTest, CancelBeforeFileInLastCabinetKeepsEarlierFiles) {
  struct Case {
    const wchar_t* message;
    const char* error;
  } cases[] = {{L"", "Cancelled by user"}, {L"Extraction stopped", "Extraction stopped"}};
  for (const Case& c : cases) {
    ExtractCabProcessor* self = nullptr;
    ExtractCabProcessor processor(module_.get(), L"span", [&self](const std::wstring& text) {
      if (StartsWith(text, L"three.bin - ")) self->cancelled = true;
    });
    self = &processor;
    processor.cancelled_message = c.message;
    EXPECT_EQ(c.error, Run(processor));
    ExpectSameFile(DataPath(L"src\\span\\one.bin"), target_ + L"\\one.bin");
    ExpectSameFile(DataPath(L"src\\span\\cross.bin"), target_ + L"\\cross.bin");
    EXPECT_FALSE(FileExists(target_ + L"\\three.bin"));
    DeleteDirectory(target_, kDeleteAll);
  }
}

TEST_F(CabinetTest, CancelDuringLongFileStopsAtNextProgressReport) {
  ExtractCabProcessor* self = nullptr;
  ExtractCabProcessor processor(module_.get(), L"", [&self](const std::wstring& text) {
    if (StartsWith(text, L"big.bin - ") && EndsWith(text, L"%") && text != L"big.bin - 0%") self->cancelled = true;
  });
  self = &processor;
  processor.progress_interval = 0;
  EXPECT_EQ("Cancelled by user", Run(processor));
  // The file being written stays as written so far; nothing after it is started.
  const uint32_t size = FileSize(target_ + L"\\big.bin");
  EXPECT_GT(size, 0u);
  EXPECT_LT(size, 300u * 1024u);
  EXPECT_FALSE(FileExists(target_ + L"\\docs\\readme.txt"));
}

TEST_F(CabinetTest, SetsStoredDatesAndMaskedAttributes) {
  ASSERT_EQ("", RunId(L"attributes"));
  struct Case {
    const wchar_t* name;
    DWORD attributes;
    bool utc;
    WORD year, month, day, hour, minute, second;
  } cases[] = {
      {L"readonly.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, false, 2021, 3, 4, 5, 6, 8},
      {L"hidden.txt", FILE_ATTRIBUTE_HIDDEN, false, 1999, 12, 31, 23, 59, 58},  // bit 0x40 masked off
      {L"utc.txt", FILE_ATTRIBUTE_SYSTEM, true, 2010, 7, 1, 12, 0, 0},
      {L"caf\u00e9.txt", FILE_ATTRIBUTE_ARCHIVE, false, 2005, 5, 5, 10, 20, 30},  // UTF-8 name
  };
  for (const Case& c : cases) {
    const std::wstring path = target_ + L"\\" + c.name;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) << WideToAnsi(path);
    // Wine reports every file as archived, so only the other three bits tell.
    EXPECT_EQ(c.attributes & 0x07, data.dwFileAttributes & 0x07) << WideToAnsi(c.name);
    FILETIME shown = data.ftLastWriteTime;
    if (!c.utc) FileTimeToLocalFileTime(&data.ftLastWriteTime, &shown);
    SYSTEMTIME time = {};
    FileTimeToSystemTime(&shown, &time);
    EXPECT_EQ(c.year, time.wYear) << WideToAnsi(c.name);
    EXPECT_EQ(c.month, time.wMonth);
    EXPECT_EQ(c.day, time.wDay);
    EXPECT_EQ(c.hour, time.wHour);
    EXPECT_EQ(c.minute, time.wMinute);
    EXPECT_EQ(c.second, time.wSecond);
    EXPECT_EQ(0, CompareFileTime(&data.ftCreationTime, &data.ftLastWriteTime));
  }
}

TEST_F(CabinetTest, ExtractingAgainReplacesReadOnlyFiles) {
  ASSERT_EQ("", RunId(L"attributes"));
  WriteWholeFile(target_ + L"\\hidden.txt", ByteBuffer{'x', 'y'});
  ASSERT_EQ("", RunId(L"attributes"));
  EXPECT_EQ(ByteBuffer{'r'}, ReadBytes(target_ + L"\\readonly.txt"));
  EXPECT_EQ(ByteBuffer{'h'}, ReadBytes(target_ + L"\\hidden.txt"));
}

TEST_F(CabinetTest, RefusesNamesThatLeaveTheTargetFolder) {
  struct Case {
    const wchar_t* id;
    const wchar_t* name;
    const wchar_t* file;
  } cases[] = {
      {L"escape dotdot", L"..\\escaped_dotdot.txt", L"escaped_dotdot.txt"},
      {L"escape nested", L"sub/../../escaped_nested.txt", L"escaped_nested.txt"},
      {L"escape root", L"\\escaped_root.txt", L"escaped_root.txt"},
      {L"escape drive", L"C:\\escaped_drive.txt", L"escaped_drive.txt"},
      {L"escape drive relative", L"C:escaped_relative.txt", L"escaped_relative.txt"},
      {L"escape dots", L"... \\escaped_dots.txt", L"escaped_dots.txt"},
  };
  for (const Case& c : cases) {
    ExtractCabProcessor processor(module_.get(), c.id);
    const std::string expected = WideToAnsi(L"Error extracting '" + processor.GetCabName(1) +
                                            L"': The cabinet names a file outside the target folder: " + c.name);
    EXPECT_EQ(expected, Run(processor));
    // The harmless file before it was extracted; the escaping one went nowhere.
    EXPECT_TRUE(FileExists(target_ + L"\\inside.txt")) << WideToAnsi(c.name);
    for (const std::wstring& folder :
         {root_, target_, target_ + L"\\sub", std::wstring(L"C:"), GetCurrentDirectoryPath()}) {
      EXPECT_FALSE(FileExists(folder + L"\\" + c.file)) << WideToAnsi(folder + L"\\" + c.file);
    }
  }
}

TEST_F(CabinetTest, ReportsErrorsOfBadCabinets) {
  struct Case {
    const wchar_t* id;
    const char* error;
  } cases[] = {
      {L"notcab", "Error extracting 'SETUP_NOTCAB_1.CAB': The file is not a cabinet"},
      {L"encrypted",
       "Error extracting 'SETUP_ENCRYPTED_1.CAB': The CAB archive is encrypted but no decryption key was set."},
      {L"damaged", "Error extracting 'SETUP_DAMAGED_1.CAB': Corrupt cabinet"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, RunId(c.id)) << WideToAnsi(c.id);
}

TEST_F(CabinetTest, TargetFileFailureCarriesSystemText) {
  // A file where the cabinet's "docs" folder must go.
  CreateDirectories(target_);
  WriteWholeFile(target_ + L"\\docs", ByteBuffer{'x'});
  const std::string error = RunId(L"");
  const std::string prefix = "Error extracting 'SETUP_1.CAB': Failure writing to target file\nError ";
  EXPECT_EQ(prefix, error.substr(0, prefix.size()));
  EXPECT_GT(error.size(), prefix.size() + 4);
}

TEST_F(CabinetTest, MissingFirstCabinetIsNoError) {
  ExtractCabProcessor processor(module_.get(), L"absent");
  EXPECT_EQ("", Run(processor));
  EXPECT_TRUE(DirectoryExists(target_));
  ExtractEmbeddedCabinets(module_.get(), L"absent", target_ + L"\\never", L"");
  EXPECT_FALSE(DirectoryExists(target_ + L"\\never"));
}

TEST_F(CabinetTest, ResolvesSessionPathOrExpandedCabPath) {
  ExtractCabProcessor session_default(module_.get(), L"absent");
  session_default.ResolvePath();
  EXPECT_EQ(Session().GetCabPath(false), session_default.resolved_cab_path());
  EXPECT_TRUE(DirectoryExists(session_default.resolved_cab_path()));
  DeleteDirectory(session_default.resolved_cab_path(), kDeleteAll);

  SetEnvironmentVariableW(L"CORVANE_CAB_TEST", root_.c_str());
  ExtractCabProcessor expanded(module_.get(), L"absent");
  expanded.cab_path = L"%CORVANE_CAB_TEST%\\deep\\er";
  expanded.ResolvePath();
  EXPECT_EQ(root_ + L"\\deep\\er", expanded.resolved_cab_path());
  EXPECT_TRUE(DirectoryExists(root_ + L"\\deep\\er"));
  SetEnvironmentVariableW(L"CORVANE_CAB_TEST", nullptr);
}

TEST_F(CabinetTest, ExtractionRequestExpandsPathAndMessage) {
  SetEnvironmentVariableW(L"CORVANE_CAB_TEST", root_.c_str());
  ExtractEmbeddedCabinets(module_.get(), L"span", L"%CORVANE_CAB_TEST%\\request", L"");
  ExpectSameFile(DataPath(L"src\\span\\three.bin"), root_ + L"\\request\\three.bin");
  try {
    ExtractEmbeddedCabinets(module_.get(), L"notcab", L"%CORVANE_CAB_TEST%\\request", L"");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_STREQ("Error extracting 'SETUP_NOTCAB_1.CAB': The file is not a cabinet", error.what());
  }
  SetEnvironmentVariableW(L"CORVANE_CAB_TEST", nullptr);
}

TEST_F(CabinetTest, LayerExtractsCabinetFileFromDisk) {
  Cabinet::CExtract extract;
  ASSERT_TRUE(extract.Initialize()) << WideToAnsi(extract.GetErrorText());
  ASSERT_TRUE(extract.ExtractFile(DataPath(L"plain.cab"), target_, nullptr)) << WideToAnsi(extract.GetErrorText());
  ExpectSameFile(DataPath(L"src\\plain\\docs\\readme.txt"), target_ + L"\\docs\\readme.txt");
  EXPECT_EQ(L"Success", extract.GetErrorText());
}

TEST_F(CabinetTest, LayerErrorsOfUse) {
  {
    Cabinet::CExtractResource first;
    ASSERT_TRUE(first.Initialize());
    // A target of two characters or less, and a missing resource.
    EXPECT_FALSE(first.ExtractResource(module_.get(), L"SETUP_1.CAB", L"RES_CAB", L"C", nullptr));
    EXPECT_EQ(L"Invalid parameters passed to extraction function. Read the documentation!", first.GetErrorText());
    EXPECT_FALSE(first.ExtractResource(module_.get(), L"NONE.CAB", L"RES_CAB", target_, nullptr));
    EXPECT_EQ(L"The specified resource could not be opened.", first.GetErrorText());

    Cabinet::CExtract second;
    EXPECT_FALSE(second.Initialize());
    EXPECT_EQ(Cabinet::kInstanceActive, second.last_error().code);
    first.CleanUp();
    EXPECT_TRUE(second.Initialize());
  }
  Cabinet::CExtract created_here;
  bool initialized = true;
  std::thread other([&] { initialized = created_here.Initialize(); });
  other.join();
  EXPECT_FALSE(initialized);
  EXPECT_EQ(L"Cabinet.dll does not support calling the same CAB context from two different threads.",
            created_here.GetErrorText());
}

}  // namespace
