// Extraction of embedded cabinets through the real cabinet.dll: gcab-made MSZIP and
// hand-written spanned and crafted cabinets, embedded as "RES_CAB" resources of
// tests/data/cabinets/cabinets.exe with a SHA-256 record of every set (see
// tests/fixtures/cabinets/make_cabinets.py), extracted into a temporary folder. Every
// extraction that succeeds here has been checked against that record.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/created_paths.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/guid.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/singletons.h"
#include "test_support.h"
#include "transfer/cabinet.h"
#include "transfer/cabinet_digests.h"
#include "transfer/extract_component.h"

namespace {

// Runs embedded cabinet sets through ExtractCabProcessor and compares the outcome with source
// files kept next to the fixture module. Most tests go through the fixture: SetUp maps the module
// and makes a fresh root folder, Run or RunId starts an extraction into target_ and turns a thrown
// error into text, and the test then looks at the disk, the error text or the collected status
// lines. A few plain tests check key, name and record parsing without extracting, and the last two
// drive the lower Cabinet classes directly. Tests that cancel do so from inside the status
// callback, so the moment of cancelling depends on the exact wording and order of the reports.
std::wstring DataPath(const std::wstring& relative) { return TestDataPath(L"cabinets/" + relative); }

ByteBuffer ReadBytes(const std::wstring& path) { return ReadWholeFile(path); }

class CabinetTest : public ::testing::Test {
 protected:
  // The singletons come first because a test may use the session. target_ is only named here, not
  // created, so a test that finds it on disk knows that the extraction or the test itself made it.
  void SetUp() override {
    CreateSingletons();
    // Mapped as a data file, the fixture executable offers its resources but none of its code
    // runs.
    module_.reset(LoadLibraryExW(DataPath(L"cabinets.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module_) << "fixture module missing";
    // A new GUID keeps each test's folder apart from those of other tests and earlier runs. The
    // target sits one level below root_, so a file that climbs out through ".." lands in root_,
    // where it can be looked for and is still cleaned up.
    root_ = GetTemporaryDirectory() + L"corvane-cab-" + NewGuidString();
    target_ = root_ + L"\\out";
    CreateDirectories(root_);
  }
  // Attributes are reset before the delete because Windows refuses to delete a read-only file, and
  // one of the sets extracts such a file.
  void TearDown() override {
    ClearAttributes(root_);
    DeleteDirectory(root_, kDeleteAll);
    ReleaseSingletons();
  }

  // Resets everything below the folder, but not the folder itself, by walking down recursively. A
  // folder that is missing or cannot be listed ends that branch quietly.
  static void ClearAttributes(const std::wstring& folder) {
    WIN32_FIND_DATAW entry = {};
    FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!search) return;
    do {
      const std::wstring name = entry.cFileName;
      // Without this skip the recursion would enter the same folder again through "." and climb
      // out of the tree through "..".
      if (name == L"." || name == L"..") continue;
      SetFileAttributesW((folder + L"\\" + name).c_str(), entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY
                                                              ? FILE_ATTRIBUTE_DIRECTORY
                                                              : FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ClearAttributes(folder + L"\\" + name);
    } while (FindNextFileW(search.get(), &entry));
  }

  // Runs the extraction of |id| on its worker; returns the error text, empty on success.
  std::string Run(ExtractCabProcessor& processor) {
    // Overwrites whatever path the processor had, so a test that needs another folder must call
    // Start or Exec itself.
    processor.cab_path = target_;
    try {
      // Both calls belong inside the try: Start throws when the target folder cannot be made,
      // before a worker exists, while End waits for the worker and raises its error on this
      // thread.
      processor.Start();
      processor.End();
    } catch (const std::exception& error) {
      return error.what();
    }
    return std::string();
  }

  // The reports are appended to status_, which is not emptied between runs, so a test that
  // extracts twice finds both runs' lines there.
  std::string RunId(const std::wstring& id) {
    ExtractCabProcessor processor(module_.get(), id, [this](const std::wstring& text) { status_.push_back(text); });
    return Run(processor);
  }

  void ExpectSameFile(const std::wstring& source, const std::wstring& extracted) {
    // A fatal assertion in a helper only leaves the helper. The calling test goes on, but the
    // comparison below is not tried on a missing file.
    ASSERT_TRUE(FileExists(extracted)) << WideToAnsi(extracted);
    EXPECT_TRUE(ReadBytes(source) == ReadBytes(extracted)) << WideToAnsi(extracted);
  }

  // Processors get the raw handle, so the module must stay loaded as long as they live. As a
  // fixture member it outlives every processor local to a test body.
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
  // The number is written without padding, so a set of ten or more cabinets does not sort by name.
  EXPECT_EQ(L"SETUP_12.CAB", ExtractCabProcessor(nullptr, L"").GetCabName(12));
}

// The empty id must give 1 even though the names of the other sets in the module also begin with
// SETUP_. An id without a first cabinet gives 0 and raises no error.
TEST_F(CabinetTest, CountsConsecutiveCabinetsOnly) {
  struct Case {
    const wchar_t* id;
    unsigned count;
  } cases[] = {{L"", 1}, {L"span", 3}, {L"my tool-1.0", 1}, {L"absent", 0}};
  for (const Case& c : cases) {
    // The third id is found only through its key, as the resource is called
    // SETUP_MY_TOOL_1_0_1.CAB.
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
    // Cabinet dates have steps of two seconds, so exact equality needs source files whose times
    // fall on an even second. Whatever rewrites those files must keep their dates.
    EXPECT_EQ(0, CompareFileTime(&stored.ftLastWriteTime, &extracted.ftLastWriteTime)) << WideToAnsi(name);
  }
  // With the one-second interval a quick file reports its start and its end only.
  const std::vector<std::wstring> expected = {
      L"big.bin - 300KB",        L"big.bin - 0%",          L"big.bin - 100%",
      L"readme.txt - 500 bytes", L"docs\\readme.txt - 0%", L"docs\\readme.txt - 100%",
      L"empty.txt - 0 bytes",    L"empty.txt - 100%",
  };
  // The order and wording are both part of the check. The size line carries the bare file name
  // while the percentage lines carry the path inside the cabinet, and an empty file goes straight
  // to 100% without a 0% line.
  EXPECT_EQ(expected, status_);
}

TEST_F(CabinetTest, IntervalZeroReportsEveryWrite) {
  ExtractCabProcessor processor(module_.get(), L"", [this](const std::wstring& text) { status_.push_back(text); });
  // With no minimum time between reports, the number of lines depends on the blocks written and
  // not on the speed of the machine.
  processor.progress_interval = 0;
  ASSERT_EQ("", Run(processor));
  std::vector<int> percentages;
  for (const std::wstring& text : status_) {
    if (StartsWith(text, L"big.bin - ") && EndsWith(text, L"%")) {
      // The prefix "big.bin - " has 10 characters and the percent sign one more. For "big.bin -
      // 50%", 13 characters long, this takes 2 characters from position 10: "50". The size line
      // was left out above because it ends in "KB".
      percentages.push_back(ParseInt(text.substr(10, text.size() - 11)));
    }
  }
  // 300 / 32 is 9.4, so the file takes at least ten writes.
  ASSERT_GE(percentages.size(), 10u);  // 300 KB in blocks of 32 KB
  EXPECT_EQ(0, percentages.front());
  EXPECT_EQ(100, percentages.back());
  // Neighbours may be equal, but progress must not go backwards.
  for (size_t i = 1; i < percentages.size(); ++i) EXPECT_LE(percentages[i - 1], percentages[i]);
}

TEST_F(CabinetTest, ExtractsSpannedSetOfThree) {
  // The caller names only the id; finding the second and third cabinets is up to the processor.
  ASSERT_EQ("", RunId(L"span"));
  for (const wchar_t* name : {L"one.bin", L"cross.bin", L"three.bin"}) {
    ExpectSameFile(DataPath(L"src\\span\\") + name, target_ + L"\\" + name);
  }
}

// The first report about three.bin is its size line, which comes before any percentage. Cancelling
// there must leave the finished files in place and create nothing for the new one. An empty
// message selects the default text, and any other is returned as the error word for word.
TEST_F(CabinetTest, CancelBeforeFileInLastCabinetKeepsEarlierFiles) {
  struct Case {
    const wchar_t* message;
    const char* error;
  } cases[] = {{L"", "Cancelled by user"}, {L"Extraction stopped", "Extraction stopped"}};
  for (const Case& c : cases) {
    // The callback is handed to the constructor, before the processor exists. It therefore
    // captures this pointer by reference and sees the address assigned further down, which has to
    // happen before Run.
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
    // The next case checks for the same files, so those of this run must not be there to satisfy
    // it.
    DeleteDirectory(target_, kDeleteAll);
  }
}

TEST_F(CabinetTest, CancelDuringLongFileStopsAtNextProgressReport) {
  ExtractCabProcessor* self = nullptr;
  ExtractCabProcessor processor(module_.get(), L"", [&self](const std::wstring& text) {
    // The size line and 0% are passed over, so the flag is set at the first report after data has
    // been written and the file is partly on disk.
    if (StartsWith(text, L"big.bin - ") && EndsWith(text, L"%") && text != L"big.bin - 0%") self->cancelled = true;
  });
  self = &processor;
  processor.progress_interval = 0;
  EXPECT_EQ("Cancelled by user", Run(processor));
  // The file being written is not whole, so it goes; nothing after it is started.
  EXPECT_FALSE(FileExists(target_ + L"\\big.bin"));
  // docs\readme.txt follows big.bin in the cabinet, so its absence shows that the run ended there.
  EXPECT_FALSE(FileExists(target_ + L"\\docs\\readme.txt"));
  EXPECT_TRUE(DirectoryExists(target_));
  // The same processor started again is not stopped by the last run's cancel.
  processor.SetStatusReceiver(nullptr);
  // The test never resets cancelled itself, so this succeeds only if a start clears it. The
  // receiver had to go first, or it would cancel this run at the same report.
  EXPECT_EQ("", Run(processor));
  EXPECT_TRUE(FileExists(target_ + L"\\docs\\readme.txt"));
}

// While a file is written only its temporary name exists, so a run killed at any moment
// leaves nothing truncated under the final name; an earlier file there stays whole until
// the new one replaces it, and stays when the new one never becomes whole.
TEST_F(CabinetTest, WritesUnderTemporaryNameUntilWhole) {
  // Extracted whole; cancelled in the middle of big.bin; cancelled at its very first report.
  for (const wchar_t* cancel_at : {L"", L"middle", L"big.bin - 0%"}) {
    CreateDirectories(target_);
    const std::wstring big = target_ + L"\\big.bin";
    // Three known bytes stand under the final name, so a write that touched that file too early
    // would show at once.
    WriteWholeFile(big, ByteBuffer{'o', 'l', 'd'});
    ExtractCabProcessor* self = nullptr;
    std::vector<std::wstring> seen;  // what the folder held in the middle of big.bin
    const std::wstring when = cancel_at;
    ExtractCabProcessor processor(module_.get(), L"", [&](const std::wstring& text) {
      // Matches a report only in the "big.bin - 0%" pass. The empty text and "middle" equal no
      // report, and the middle is dealt with at the end of this callback.
      if (text == when) self->cancelled = true;
      // Lets through just the first percentage strictly between 0 and 100. Once seen has entries,
      // later reports leave it alone, so it describes one moment.
      if (!StartsWith(text, L"big.bin - ") || !EndsWith(text, L"%") || text == L"big.bin - 0%" ||
          text == L"big.bin - 100%" || !seen.empty()) {
        return;
      }
      seen.push_back(ReadBytes(big) == ByteBuffer{'o', 'l', 'd'} ? L"old" : L"changed");
      seen.push_back(FileExists(big + L".cvtmp") ? L"temporary" : L"no temporary");
      if (when == L"middle") self->cancelled = true;
    });
    self = &processor;
    processor.progress_interval = 0;
    EXPECT_EQ(when.empty() ? "" : "Cancelled by user", Run(processor)) << WideToAnsi(when);
    // Cancelled at 0%, the run never reaches a middle report and seen stays empty, so there is
    // nothing to compare.
    if (when != L"big.bin - 0%") {
      EXPECT_EQ((std::vector<std::wstring>{L"old", L"temporary"}), seen);
    }
    EXPECT_FALSE(FileExists(big + L".cvtmp")) << WideToAnsi(when);
    if (when.empty()) {
      ExpectSameFile(DataPath(L"src\\plain\\big.bin"), big);
    } else {
      EXPECT_EQ((ByteBuffer{'o', 'l', 'd'}), ReadBytes(big));
    }
    DeleteDirectory(target_, kDeleteAll);
  }
  // A leftover of a killed run under the temporary name is left alone: another name is taken.
  CreateDirectories(target_);
  // This takes the temporary name that the first part of the test saw in use, with a byte that
  // tells whether the file was overwritten.
  WriteWholeFile(target_ + L"\\big.bin.cvtmp", ByteBuffer{'k'});
  ASSERT_EQ("", RunId(L""));
  ExpectSameFile(DataPath(L"src\\plain\\big.bin"), target_ + L"\\big.bin");
  EXPECT_EQ(ByteBuffer{'k'}, ReadBytes(target_ + L"\\big.bin.cvtmp"));
  // The replacement name must have vanished too, since the finished file was moved from it to the
  // final name.
  EXPECT_FALSE(FileExists(target_ + L"\\big.bin.1.cvtmp"));
}

TEST_F(CabinetTest, SetsStoredDatesAndMaskedAttributes) {
  ASSERT_EQ("", RunId(L"attributes"));
  struct Case {
    const wchar_t* name;
    DWORD attributes;
    // True where the cabinet holds the time as UTC; in the other rows the expected fields are
    // local time.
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
    // File times on disk are UTC, so rows in local time are converted back before comparing. This
    // call applies the zone's current offset to every date, even one from another season, so it
    // matches only if the extraction used that same offset.
    if (!c.utc) FileTimeToLocalFileTime(&data.ftLastWriteTime, &shown);
    SYSTEMTIME time = {};
    FileTimeToSystemTime(&shown, &time);
    EXPECT_EQ(c.year, time.wYear) << WideToAnsi(c.name);
    EXPECT_EQ(c.month, time.wMonth);
    EXPECT_EQ(c.day, time.wDay);
    EXPECT_EQ(c.hour, time.wHour);
    EXPECT_EQ(c.minute, time.wMinute);
    EXPECT_EQ(c.second, time.wSecond);
    // The cabinet has one date per file, and the extraction sets it as the creation time as well.
    EXPECT_EQ(0, CompareFileTime(&data.ftCreationTime, &data.ftLastWriteTime));
  }
}

TEST_F(CabinetTest, ExtractingAgainReplacesReadOnlyFiles) {
  ASSERT_EQ("", RunId(L"attributes"));
  // Different content of a different length, so the final check on this file passes only if the
  // second run really replaced it.
  WriteWholeFile(target_ + L"\\hidden.txt", ByteBuffer{'x', 'y'});
  // The first run left readonly.txt read-only; an empty error here shows that this does not stop
  // the replacement.
  ASSERT_EQ("", RunId(L"attributes"));
  EXPECT_EQ(ByteBuffer{'r'}, ReadBytes(target_ + L"\\readonly.txt"));
  EXPECT_EQ(ByteBuffer{'h'}, ReadBytes(target_ + L"\\hidden.txt"));
}

TEST_F(CabinetTest, RefusesUnsafeNames) {
  struct Case {
    const wchar_t* id;
    const wchar_t* name;
    const wchar_t* reason;
    // Null for names that have no place to land, such as a device name or one with a forbidden
    // character.
    const wchar_t* file;  // where an escaped file would land, below each folder tried
  } cases[] = {
      {L"escape dotdot", L"..\\escaped_dotdot.txt", L"'..' leaves the folder", L"escaped_dotdot.txt"},
      {L"escape nested", L"sub/../../escaped_nested.txt", L"'..' leaves the folder", L"escaped_nested.txt"},
      {L"escape root", L"\\escaped_root.txt", L"it starts at a root", L"escaped_root.txt"},
      {L"escape drive", L"C:\\escaped_drive.txt", L"':' names a drive or a stream", L"escaped_drive.txt"},
      {L"escape drive relative", L"C:escaped_relative.txt", L"':' names a drive or a stream", L"escaped_relative.txt"},
      {L"escape dots", L"... \\escaped_dots.txt", L"'... ' leaves the folder", L"escaped_dots.txt"},
      {L"escape device", L"sub\\con.txt", L"'con.txt' is a device name", nullptr},
      {L"escape character", L"what?.txt", L"'?' cannot be part of a file name", nullptr},
  };
  for (const Case& c : cases) {
    ExtractCabProcessor processor(module_.get(), c.id);
    // The message quotes the name exactly as the cabinet stores it, forward slashes included, and
    // not a cleaned or joined path.
    const std::string expected = WideToAnsi(L"Error extracting '" + processor.GetCabName(1) +
                                            L"': Unsafe file name in the cabinet: " + c.name + L" (" + c.reason + L")");
    EXPECT_EQ(expected, Run(processor));
    // The harmless file before it was extracted; the unsafe one went nowhere.
    EXPECT_TRUE(FileExists(target_ + L"\\inside.txt")) << WideToAnsi(c.name);
    // Two of the names begin with a "sub" folder. It must not appear, so the whole name has to be
    // judged before any folder is made for it.
    EXPECT_FALSE(DirectoryExists(target_ + L"\\sub")) << WideToAnsi(c.name);
    if (c.file == nullptr) continue;
    for (const std::wstring& folder :
         {root_, target_, target_ + L"\\sub", std::wstring(L"C:"), GetCurrentDirectoryPath()}) {
      EXPECT_FALSE(FileExists(folder + L"\\" + c.file)) << WideToAnsi(folder + L"\\" + c.file);
    }
  }
}

// An empty reason means the name may be used. Both slashes separate parts, and a single "." part
// is allowed, but a part of two or more dots is refused even with blanks around it. Device names
// match in any case and with an extension or blanks after them, so "Aux .log" is caught, while
// COM10 and console.txt are ordinary names.
TEST(CabinetNames, UnsafeNameReasons) {
  struct Case {
    const wchar_t* name;
    const wchar_t* reason;
  } cases[] = {
      {L"a.txt", L""},
      {L"docs\\deeper/caf\u00e9.txt", L""},
      {L".\\a\\.\\b", L""},
      {L"a.b.c", L""},
      {L"COM10", L""},
      {L"console.txt", L""},
      {L"", L"the name is empty"},
      {L"/a", L"it starts at a root"},
      {L"a:b", L"':' names a drive or a stream"},
      {L"a\\ ..\\b", L"' ..' leaves the folder"},
      {L"x\\...\\a.txt", L"'...' leaves the folder"},
      {L"NUL", L"'NUL' is a device name"},
      {L"Aux .log\\a", L"'Aux .log' is a device name"},
      {L"lpt9", L"'lpt9' is a device name"},
      {L"CONOUT$", L"'CONOUT$' is a device name"},
      {L"a|b", L"'|' cannot be part of a file name"},
      {L"a\tb", L"a control character cannot be part of a file name"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reason, Cabinet::UnsafeNameReason(c.name)) << WideToAnsi(c.name);
}

TEST_F(CabinetTest, ReportsErrorsOfBadCabinetsAndRemovesPartialFiles) {
  struct Case {
    const wchar_t* id;
    const char* error;
    const wchar_t* removed;  // the file left half-written, which must be gone
  } cases[] = {
      {L"notcab", "Error extracting 'SETUP_NOTCAB_1.CAB': The file is not a cabinet", nullptr},
      {L"encrypted",
       "Error extracting 'SETUP_ENCRYPTED_1.CAB': The CAB archive is encrypted but no decryption key was set.",
       nullptr},
      {L"damaged", "Error extracting 'SETUP_DAMAGED_1.CAB': Corrupt cabinet", L"big.bin"},
      {L"cut", "Error extracting 'SETUP_CUT_1.CAB': ", L"big.bin"},
  };
  for (const Case& c : cases) {
    const std::string error = RunId(c.id);
    if (c.removed == nullptr) {
      // These failures involve no half-written file, so the whole text is known and compared
      // exactly.
      EXPECT_EQ(c.error, error) << WideToAnsi(c.id);
      continue;
    }
    const std::wstring removed = target_ + L"\\" + c.removed;
    // Only the start is compared, because the text goes on with the removed file's path. The "cut"
    // row leaves even the cause open and fixes just the cabinet name.
    EXPECT_EQ(c.error, error.substr(0, std::strlen(c.error))) << error;
    EXPECT_NE(std::string::npos, error.find("; the incomplete file " + WideToAnsi(removed) + " was removed")) << error;
    EXPECT_FALSE(FileExists(removed)) << WideToAnsi(removed);
    // Both remaining rows leave big.bin half-written, so each has to start from an empty folder.
    DeleteDirectory(target_, kDeleteAll);
  }
}

TEST_F(CabinetTest, RecordCatchesWhatTheCabinetDoesNotTell) {
  struct Case {
    const wchar_t* id;
    // "<target>" is replaced by the real folder below, since that path differs on every run.
    const wchar_t* error;  // after "Error extracting '<first cabinet>': "
    const wchar_t* kept;
    const wchar_t* absent;
  } cases[] = {
      // A stored byte changed after packing: the cabinet has no checksum to notice.
      {L"flipped", L"<target>\\data.bin does not match its SHA-256 record (recorded ", L"good.txt", L"data.bin"},
      {L"unlisted", L"extra.txt is not in the SHA-256 record of the executable", L"good.txt", L"extra.txt"},
      {L"resized", L"data.bin has 70000 bytes in the cabinet, but its SHA-256 record says 70001", L"good.txt",
       L"data.bin"},
      {L"missing", L"gone.txt is in the SHA-256 record but was not extracted from the cabinet", L"good.txt",
       L"gone.txt"},
      // Large files are hashed on a second thread: a change near the end still tells.
      {L"large_flipped", L"<target>\\data.bin does not match its SHA-256 record (recorded ", L"first.bin", L"data.bin"},
  };
  for (const Case& c : cases) {
    ExtractCabProcessor processor(module_.get(), c.id);
    const std::string error = Run(processor);
    const std::string expected = WideToAnsi(L"Error extracting '" + processor.GetCabName(1) + L"': " +
                                            ReplaceAll(c.error, L"<target>", target_));
    // The digest messages continue with the digest values, so the comparison stops where the
    // expected text ends.
    EXPECT_EQ(expected, error.substr(0, expected.size())) << error;
    // A failed check costs only the file concerned; the one that passed before it stays.
    EXPECT_TRUE(FileExists(target_ + L"\\" + c.kept)) << WideToAnsi(c.id);
    EXPECT_FALSE(FileExists(target_ + L"\\" + c.absent)) << WideToAnsi(c.id);
    // The mismatch shows only after the last byte, when the data is still under its temporary
    // name, so that name has to be cleared as well.
    EXPECT_FALSE(FileExists(target_ + L"\\" + c.absent + L".cvtmp")) << WideToAnsi(c.id);
    DeleteDirectory(target_, kDeleteAll);
  }
}

// Files of several MiB in a row, each longer than the hashing thread's ring: each is
// checked against its own digest, also after a run cancelled in the middle of one.
TEST_F(CabinetTest, LargeFilesInARowAreEachVerified) {
  ExtractCabProcessor* self = nullptr;
  // Counted before the flag is set in the same callback, so the report that cancels is not
  // included and any later one about this file is.
  int reports_after_cancel = 0;
  ExtractCabProcessor processor(module_.get(), L"large", [&](const std::wstring& text) {
    if (self->cancelled && StartsWith(text, L"first.bin - ")) ++reports_after_cancel;
    // Needs a report of exactly 50%. With blocks of 32 KB, a file of 3,200 KB or more moves by at
    // most one percent per block, so the value cannot be skipped; a much smaller fixture could
    // jump over it.
    if (text == L"first.bin - 50%") self->cancelled = true;
  });
  self = &processor;
  processor.progress_interval = 0;
  EXPECT_EQ("Cancelled by user", Run(processor));
  // It ends at that report; the half hashed by the thread is dropped with the file.
  EXPECT_EQ(0, reports_after_cancel);
  EXPECT_FALSE(FileExists(target_ + L"\\first.bin"));
  EXPECT_FALSE(FileExists(target_ + L"\\first.bin.cvtmp"));
  EXPECT_FALSE(FileExists(target_ + L"\\second.bin"));

  processor.SetStatusReceiver(nullptr);
  // Uses the same processor on purpose: bytes left over from the cancelled half would change the
  // digest of first.bin and make this run fail.
  ASSERT_EQ("", Run(processor));
  ExpectSameFile(DataPath(L"src\\large\\first.bin"), target_ + L"\\first.bin");
  ExpectSameFile(DataPath(L"src\\large\\second.bin"), target_ + L"\\second.bin");
}

// A record line is cabinet, path, decimal size and 64 lower-case hex digits, separated by tabs and
// ended by CR LF. The first size is the largest that fits 32 bits and has to survive the round
// trip.
TEST(CabinetDigests, RecordTextRoundTripsAndRefusesDamagedLines) {
  const std::wstring digest(64, L'a');
  const std::vector<CabinetDigest> written = {{L"SETUP_1.CAB", L"bin\\big.bin", 4294967295u, digest},
                                              {L"SETUP_X_1.CAB", L"caf\u00e9.txt", 0, std::wstring(64, L'0')}};
  const std::wstring text = FormatCabinetDigests(written);
  EXPECT_EQ(L"SETUP_1.CAB\tbin\\big.bin\t4294967295\t" + digest + L"\r\n", text.substr(0, text.find(L"\n") + 1));
  const std::vector<CabinetDigest> read = ParseCabinetDigests(text);
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ(L"caf\u00e9.txt", read[1].path);
  EXPECT_EQ(4294967295u, read[0].size);
  EXPECT_EQ(digest, read[0].sha256);

  // Each text breaks one rule: no digest, a letter after the size, a size of 2^32, a negative
  // size, upper-case digits, 63 digits instead of 64, no cabinet name, and an empty line before a
  // good one.
  for (const std::wstring& line :
       {std::wstring(L"SETUP_1.CAB\ta.txt\t12\r\n"), L"SETUP_1.CAB\ta.txt\t12a\t" + digest,
        L"SETUP_1.CAB\ta.txt\t4294967296\t" + digest, L"SETUP_1.CAB\ta.txt\t-1\t" + digest,
        L"SETUP_1.CAB\ta.txt\t1\t" + std::wstring(64, L'A'), L"SETUP_1.CAB\ta.txt\t1\t" + digest.substr(1),
        L"\ta.txt\t1\t" + digest, L"\r\nSETUP_1.CAB\ta.txt\t1\t" + digest}) {
    const std::wstring error = ErrorOf([&] { ParseCabinetDigests(line); });
    // Position 0 means the message starts with this text. If nothing is thrown the search finds
    // nothing, and the check fails as well.
    EXPECT_EQ(0u, error.find(L"Invalid SHA-256 record line ")) << WideToAnsi(line) << ": " << WideToAnsi(error);
  }
}

// Without a record there is nothing to compare with, and the extraction must still succeed rather
// than treat each file as unlisted.
TEST_F(CabinetTest, ModuleWithoutRecordExtractsUnchecked) {
  ModuleHandle legacy(LoadLibraryExW(DataPath(L"legacy.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(legacy);
  ExtractCabProcessor processor(legacy.get(), L"");
  ASSERT_EQ("", Run(processor));
  ExpectSameFile(DataPath(L"src\\plain\\big.bin"), target_ + L"\\big.bin");
  ExpectSameFile(DataPath(L"src\\plain\\docs\\readme.txt"), target_ + L"\\docs\\readme.txt");
}

TEST_F(CabinetTest, TargetFileFailureCarriesSystemText) {
  // A file where the cabinet's "docs" folder must go.
  CreateDirectories(target_);
  // A plain file already holds the name, so Windows cannot create the folder for docs\readme.txt.
  WriteWholeFile(target_ + L"\\docs", ByteBuffer{'x'});
  const std::string error = RunId(L"");
  const std::string prefix = "Error extracting 'SETUP_1.CAB': Failure writing to target file\nError ";
  EXPECT_EQ(prefix, error.substr(0, prefix.size()));
  // The number and wording come from the system and its language, so only the length is checked:
  // more than four further characters means that text follows a number such as 183.
  EXPECT_GT(error.size(), prefix.size() + 4);
}

TEST_F(CabinetTest, MissingFirstCabinetIsNoError) {
  ExtractCabProcessor processor(module_.get(), L"absent");
  EXPECT_EQ("", Run(processor));
  EXPECT_TRUE(DirectoryExists(target_));
  // The processor above creates its folder even with nothing to extract. This entry point leaves
  // the disk untouched when the first cabinet is absent.
  ExtractEmbeddedCabinets({module_.get(), L"absent", target_ + L"\\never", L""});
  EXPECT_FALSE(DirectoryExists(target_ + L"\\never"));
}

TEST_F(CabinetTest, ResolvesSessionPathOrTheCabPathAsItIs) {
  ExtractCabProcessor session_default(module_.get(), L"absent");
  session_default.ResolvePath();
  EXPECT_EQ(Session().GetCabPath(false), session_default.resolved_cab_path());
  EXPECT_TRUE(DirectoryExists(session_default.resolved_cab_path()));
  // This folder comes from the session and not from root_, so TearDown would not remove it.
  DeleteDirectory(session_default.resolved_cab_path(), kDeleteAll);

  // The caller expanded the document's text; a folder named with "#" or "%" is no reference.
  ExtractCabProcessor given(module_.get(), L"absent");
  given.cab_path = root_ + L"\\c#dev %x%\\er";
  given.ResolvePath();
  EXPECT_EQ(root_ + L"\\c#dev %x%\\er", given.resolved_cab_path());
  EXPECT_TRUE(DirectoryExists(root_ + L"\\c#dev %x%\\er"));

  // Resolved on the starting thread, which owns the session: a folder that cannot be made
  // fails Start itself, and no worker runs.
  WriteWholeFile(root_ + L"\\file", ByteBuffer{'x'});
  ExtractCabProcessor blocked(module_.get(), L"absent");
  // The parent is a file, so the folder cannot be created whatever rights the test runs with.
  blocked.cab_path = root_ + L"\\file\\sub";
  // ErrorOf gives "<no exception>" when the call returns normally, so any other text means that
  // Start threw.
  EXPECT_NE(L"<no exception>", ErrorOf([&] { blocked.Start(); }));
  EXPECT_FALSE(blocked.IsRunning());
}

// What the extraction adds is recorded for the clean-up: the cab folder when it made it,
// the files and folders it writes; a file that was there before is not the run's.
TEST_F(CabinetTest, ExtractionRecordsWhatItAdds) {
  // The processor holds only a pointer to this, so it is declared first and is destroyed last.
  CreatedPaths created;
  ExtractCabProcessor fresh(module_.get(), L"span");
  fresh.created_paths = &created;
  ASSERT_EQ("", Run(fresh));
  EXPECT_TRUE(created.IsCreated(target_));
  // SetUp made root_, so the run must not claim it; a clean-up would otherwise remove a folder
  // that was there before.
  EXPECT_FALSE(created.IsCreated(root_));

  CreatedPaths into_existing;
  // Puts a file in place that the cabinet also contains. It gets replaced, but it must still count
  // as not added by the run.
  WriteWholeFile(target_ + L"\\empty.txt", ByteBuffer{'u'});
  ExtractCabProcessor processor(module_.get(), L"");
  processor.created_paths = &into_existing;
  ASSERT_EQ("", Run(processor));
  EXPECT_FALSE(into_existing.IsCreated(target_));
  EXPECT_TRUE(into_existing.IsCreated(target_ + L"\\big.bin"));
  // The folder is written as "docs", so the lookup has to ignore case, as Windows file names do.
  EXPECT_TRUE(into_existing.IsCreated(target_ + L"\\DOCS"));
  EXPECT_FALSE(into_existing.IsCreated(target_ + L"\\empty.txt"));
  EXPECT_FALSE(into_existing.IsCreated(target_ + L"\\one.bin"));  // the earlier run's
}

// The request the main dialog makes: the folder taken as it is (expanded when the
// configuration was loaded: a folder's name may look like a reference), the message
// expanded, the window (when one is given) running the processor, and what the
// extraction adds recorded for the clean-up.
TEST_F(CabinetTest, ExtractionRequestTakesTheFolderAndExpandsTheMessage) {
  SetEnvironmentVariableW(L"CORVANE_CAB_TEST", root_.c_str());
  CreatedPaths created;
  std::wstring shown;
  // Holds both a "#" and a variable that is really set, so if the folder were expanded by mistake
  // the path would change and the comparison below would fail.
  const std::wstring folder = root_ + L"\\re#quest %CORVANE_CAB_TEST%";
  ExtractEmbeddedCabinets({module_.get(), L"span", folder, L"%CORVANE_CAB_TEST%", &created},
                          [&shown](const shared_any<ExtractCabProcessor>& processor) {
                            // Noted before Exec, so it shows what the processor was given and not
                            // what the run left behind.
                            shown = processor->cab_path + L" | " + processor->cancelled_message;
                            processor->Exec();
                          });
  EXPECT_EQ(folder + L" | " + root_, shown);
  ExpectSameFile(DataPath(L"src\\span\\three.bin"), folder + L"\\three.bin");
  EXPECT_TRUE(created.IsCreated(folder + L"\\three.bin"));
  try {
    // With no window passed in, the call runs the extraction itself and its error reaches the
    // caller directly.
    ExtractEmbeddedCabinets({module_.get(), L"notcab", folder, L""});
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_STREQ("Error extracting 'SETUP_NOTCAB_1.CAB': The file is not a cabinet", error.what());
  }
  // The variable belongs to the whole process, so it is removed before other tests run.
  SetEnvironmentVariableW(L"CORVANE_CAB_TEST", nullptr);
}

TEST_F(CabinetTest, LayerExtractsCabinetFileFromDisk) {
  Cabinet::CExtract extract;
  ASSERT_TRUE(extract.Initialize()) << WideToAnsi(extract.GetErrorText());
  ASSERT_TRUE(extract.ExtractFile(DataPath(L"plain.cab"), target_, nullptr)) << WideToAnsi(extract.GetErrorText());
  ExpectSameFile(DataPath(L"src\\plain\\docs\\readme.txt"), target_ + L"\\docs\\readme.txt");
  // The error text is also defined after a success, so callers may read it without checking the
  // result first.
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
    // Only one initialised instance may exist at a time, across both classes. The second is
    // refused until the first cleans up, and can then be initialised without being built again.
    EXPECT_FALSE(second.Initialize());
    EXPECT_EQ(Cabinet::kInstanceActive, second.last_error().code);
    first.CleanUp();
    EXPECT_TRUE(second.Initialize());
  }
  // Declared after the block above has ended, so no other instance is active and the refusal can
  // only come from the thread. An object belongs to the thread that constructed it.
  Cabinet::CExtract created_here;
  // Starts as true so that the false checked below must come from the call.
  bool initialized = true;
  std::thread other([&] { initialized = created_here.Initialize(); });
  // The join must come before initialized and the error text are read, because the other thread
  // writes both.
  other.join();
  EXPECT_FALSE(initialized);
  EXPECT_EQ(L"Cabinet.dll does not support calling the same CAB context from two different threads.",
            created_here.GetErrorText());
}

}  // namespace
