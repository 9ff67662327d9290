#include "platform/process.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <fstream>
#include <set>
#include <string>

#include "platform/bitmap.h"
#include "platform/dll_function.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/registry.h"
#include "platform/text.h"

#include "test_support.h"

namespace {

// A folder of the test's own, with a blank in its name so that quoting matters.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    // GetTempPathW ends its result with a backslash, so the name follows directly. The process id
    // keeps test programs that run at the same time out of each other's folder.
    folder_ = std::wstring(temp) + L"Corvane process " + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  void TearDown() override {
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileW((folder_ + L"\\*").c_str(), &data));
    // Only files directly in the folder are removed. The entries "." and ".." also come up here;
    // DeleteFileW fails on them and the failure is ignored.
    if (find) {
      do {
        DeleteFileW((folder_ + L"\\" + data.cFileName).c_str());
      } while (FindNextFileW(find.get(), &data));
    }
    // An open search keeps the folder in use, so it must be closed before RemoveDirectoryW.
    find.reset();
    RemoveDirectoryW(folder_.c_str());
  }

  std::wstring Path(const std::wstring& name) const { return folder_ + L"\\" + name; }

  void WriteText(const std::wstring& name, const std::string& text) const {
    // Binary mode keeps the bytes as given: "\r\n" in a script is not turned into "\r\r\n", and
    // bitmap data stays intact.
    std::ofstream out(Path(name).c_str(), std::ios::binary);
    out << text;
  }

  // The file's text once it exists and is complete; processes not waited for are polled.
  std::string WaitForText(const std::wstring& name, const std::string& expected) const {
    std::string text;
    // Waits up to about 10 seconds (200 x 50 ms). A file that does not exist yet reads as empty
    // text, so it simply leads to another attempt.
    for (int attempt = 0; attempt < 200; ++attempt) {
      std::ifstream in(Path(name).c_str(), std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // Trimming matters because echo ends its output with a line break: the file holds
      // "plain\r\n" where "plain" is expected.
      if (Trim(AnsiToWide(text)) == AnsiToWide(expected)) break;
      Sleep(50);
    }
    // After the last attempt the text read so far is returned, so the caller's comparison shows
    // what the file really held.
    return WideToAnsi(Trim(AnsiToWide(text)));
  }

  std::wstring folder_;
};

}  // namespace

TEST(GetEnvironmentValue, ReadsDefinedUndefinedEmptyAndLongValues) {
  // The value has 5003 characters. The "end" at its tail would be missing if the value were cut
  // short.
  std::wstring long_value(5000, L'x');
  long_value += L"end";
  struct Case {
    const wchar_t* name;
    const wchar_t* value;  // null: not defined
  } cases[] = {
      {L"CORVANE_TEST_UNDEFINED", nullptr},
      {L"CORVANE_TEST_EMPTY", L""},
      {L"CORVANE_TEST_PLAIN", L"C:\\Some Folder\\x"},
      {L"CORVANE_TEST_LONG", long_value.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.name));
    // A null value removes the variable, so the undefined case holds even if the variable was
    // inherited.
    SetEnvironmentVariableW(c.name, c.value);
    // Undefined and empty variables both give an empty string; callers cannot tell them apart by
    // the result.
    EXPECT_EQ(c.value ? c.value : L"", GetEnvironmentValue(c.name));
    SetEnvironmentVariableW(c.name, nullptr);
  }
}

// A program named by its bare name comes from the system folders, then PATH's fully
// qualified folders, then the executable's folder: never from the current folder, not
// even through a relative PATH entry.
TEST_F(ProcessTest, FindProgramNeverLooksInTheCurrentFolder) {
  const std::wstring system = GetSystemDirectoryPath() + L"\\";
  const std::wstring on_path = folder_ + L" on PATH";
  ASSERT_TRUE(CreateDirectoryW(on_path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  for (const wchar_t* name : {L"cmd.exe", L"standin.exe", L"corvane-on-path.exe"}) {
    CopyFileW((system + L"cmd.exe").c_str(), (on_path + L"\\" + name).c_str(), FALSE);
  }
  CopyFileW((system + L"cmd.exe").c_str(), Path(L"corvane-here.exe").c_str(), FALSE);
  const std::wstring saved_path = GetEnvironmentValue(L"PATH");
  SetEnvironmentVariableW(L"PATH", (L".;relative;\"" + on_path + L"\";" + saved_path).c_str());
  wchar_t saved_directory[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved_directory);
  SetCurrentDirectoryW(folder_.c_str());

  const struct {
    const wchar_t* line;
    std::wstring program;
  } cases[] = {
      {L"cmd /c exit 0", system + L"cmd.exe"},  // before PATH
      {L"  \"cmd.exe\" /c", system + L"cmd.exe"},
      {L"corvane-on-path /x", on_path + L"\\corvane-on-path.exe"},
      {L"standin", on_path + L"\\standin.exe"},  // PATH before the executable's folder
      {L"launch x", GetModuleDirectory() + L"launch.exe"},
      {L"\"C:\\Program Files\\x.exe\" /q", L""},
      {L"sub\\tool.exe", L""},
      {L".\\corvane-here.exe", L""},
      {L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.line));
    EXPECT_EQ(c.program, FindProgram(c.line));
  }
  const std::wstring missing = ErrorOf([] { FindProgram(L"corvane-here /x"); });
  const std::wstring not_started = ErrorOf([] { StartProcess(L"corvane-here /x", 0); });

  SetCurrentDirectoryW(saved_directory);
  SetEnvironmentVariableW(L"PATH", saved_path.c_str());
  for (const wchar_t* name : {L"cmd.exe", L"standin.exe", L"corvane-on-path.exe"}) {
    DeleteFileW((on_path + L"\\" + name).c_str());
  }
  RemoveDirectoryW(on_path.c_str());
  EXPECT_EQ(0u, missing.find(L"0x80070002 - CreateProcessW: corvane-here /x: ")) << WideToAnsi(missing);
  EXPECT_EQ(missing, not_started);
}

// Codes above 255 show that nothing is cut to one byte: 3010 would become 194. An exit code of -1
// comes back as the unsigned 0xFFFFFFFF.
TEST(RunAndWait, GivesTheWholeExitCode) {
  struct Case {
    const wchar_t* line;
    uint32_t code;
  } cases[] = {
      {L"cmd /c exit 0", 0},
      {L"cmd /c exit 3010", 3010},
      {L"cmd /c exit 1641", 1641},
      {L"cmd /c exit -1", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.line));
    EXPECT_EQ(c.code, RunAndWait(c.line));
  }
}

// The line reaches the program as it is (reg.exe, unlike cmd, expands nothing itself);
// with a program path, that program runs, whatever the line's first word names.
TEST_F(ProcessTest, StartProcessRunsTheLineAsGiven) {
  const std::wstring key = L"Software\\Corvane Tests\\Process";
  // Gives the variable a value, so that any expansion on the way would store "expanded" instead of
  // the typed text.
  SetEnvironmentVariableW(L"CORVANE_TEST_VALUE", L"expanded");
  const std::wstring typed = L"%CORVANE_TEST_VALUE% [x86] #APPPATH";
  EXPECT_EQ(0u, RunAndWait(L"reg add \"HKCU\\" + key + L"\" /v typed /d \"" + typed + L"\" /f"));
  SetEnvironmentVariableW(L"CORVANE_TEST_VALUE", nullptr);
  EXPECT_EQ(typed, GetRegistryString(WowViewDefault, HKEY_CURRENT_USER, key, L"typed"));
  DeleteRegistryTree(HKEY_CURRENT_USER, 0, key);

  // No program called "planted" is needed: the third argument selects cmd.exe, which still reads
  // "/c exit 7" from the line.
  const ProcessHandles planted = StartProcess(L"planted /c exit 7", 0, GetSystemDirectoryPath() + L"\\cmd.exe");
  // The exit code is final only once the process has ended; until then Windows reports
  // STILL_ACTIVE.
  WaitForProcess(planted.process.get());
  EXPECT_EQ(7u, GetProcessExitCode(planted.process.get()));
}

TEST_F(ProcessTest, StartProcessHandsOverOwnedHandles) {
  ProcessHandles started = StartProcess(L"cmd /c exit 7", 0);
  ASSERT_TRUE(started.process);
  ASSERT_TRUE(started.thread);
  EXPECT_NE(0u, GetProcessId(started.process.get()));
  // Shows that both handles belong to the same child and that each sits in its proper member.
  EXPECT_EQ(GetProcessId(started.process.get()), GetProcessIdOfThread(started.thread.get()));
  // The 30-second limit turns a child that hangs into a failed test instead of an endless wait.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(started.process.get(), 30000));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(started.process.get(), &code));
  EXPECT_EQ(7u, code);

  // Handles dropped at once, and detached: both run on by themselves.
  StartProcess(L"cmd /c echo plain> \"" + Path(L"plain.txt") + L"\"", 0);
  RunDetached(L"cmd /c echo detached> \"" + Path(L"detached.txt") + L"\"");
  EXPECT_EQ("plain", WaitForText(L"plain.txt", "plain"));
  EXPECT_EQ("detached", WaitForText(L"detached.txt", "detached"));
}

TEST_F(ProcessTest, StartProcessFailureNamesTheLine) {
  std::wstring missing = Path(L"missing.exe");
  std::wstring text = ErrorOf([&] { RunDetached(missing); });
  // Win32 error 2, file not found, appears as HRESULT 0x80070002. Only the start is compared,
  // because the system's own message follows it.
  EXPECT_TRUE(StartsWith(text, L"0x80070002 - CreateProcessW: " + missing + L": ")) << WideToAnsi(text);

  // For an empty line the exact system code is left open, and only the 0x8007 prefix is checked.
  // The empty command shows as nothing between the two colons.
  text = ErrorOf([] { RunAndWait(L""); });
  EXPECT_TRUE(StartsWith(text, L"0x8007")) << WideToAnsi(text);
  EXPECT_NE(std::wstring::npos, text.find(L" - CreateProcessW: : ")) << WideToAnsi(text);
}

TEST_F(ProcessTest, ShellOpenSplitsTheFileFromItsParameters) {
  // The script writes its first argument beside itself.
  WriteText(L"marker.cmd", "@echo %1> \"%~dp0marker.txt\"\r\n");
  // Starts at a value other than the expected 0, so the check below proves that the call wrote it.
  int result = -1;
  ShellOpen(L"\"" + Path(L"marker.cmd") + L"\" quoted", &result);
  EXPECT_EQ(0, result);
  EXPECT_EQ("quoted", WaitForText(L"marker.txt", "quoted"));

  // Unquoted: the first blank ends the file name; the place is optional.
  DeleteFileW(Path(L"marker.txt").c_str());
  wchar_t short_path[MAX_PATH];
  // The folder name has blanks, so its long path cannot be used unquoted. The short form has to be
  // free of them, which the next assertion makes sure of before the test relies on it.
  ASSERT_NE(0u, GetShortPathNameW(Path(L"marker.cmd").c_str(), short_path, MAX_PATH));
  ASSERT_EQ(std::wstring::npos, std::wstring(short_path).find(L' '));
  ShellOpen(std::wstring(short_path) + L" plain");
  EXPECT_EQ("plain", WaitForText(L"marker.txt", "plain"));
}

TEST_F(ProcessTest, ShellOpenFailures) {
  // An empty command is refused with a plain message that carries no system error code.
  EXPECT_EQ(L"Missing command", ErrorOf([] { ShellOpen(L""); }));

  int result = -1;
  std::wstring missing = Path(L"missing.txt");
  std::wstring text;
  // Caught here so that both outcomes of one call can be checked: the result is filled in even
  // though the call throws.
  try {
    ShellOpen(L"\"" + missing + L"\"", &result);
  } catch (const std::exception& error) {
    text = ErrorText(error);
  }
  // SE_ERR_FNF is 2, the same number that ends the HRESULT 0x80070002 in the message.
  EXPECT_EQ(SE_ERR_FNF, result);
  EXPECT_TRUE(StartsWith(text, L"0x80070002 - Error running \"" + missing + L"\": ")) << WideToAnsi(text);
}

TEST(RebootSystem, IsRequestedWithoutRestartingTheHost) {
  // Under Wine the request succeeds and the process goes on.
  EXPECT_NO_THROW(RebootSystem());
}

TEST(IsProcessElevated, ReadsTheTokenAsWineGivesIt) {
  // Wine runs every process with a full, elevated token.
  EXPECT_TRUE(IsProcessElevated());
}

TEST_F(ProcessTest, DllFunctionLooksUpByNameAndTakesBareNamesFromTheSystemDirectory) {
  using DeleteEntry = BOOL WINAPI(LPCWSTR);
  DllFunction<DeleteEntry> delete_entry(L"wininet.dll", "DeleteUrlCacheEntryW");
  ASSERT_NE(nullptr, delete_entry.GetAddress());
  EXPECT_FALSE(delete_entry.GetAddress()(L"http://127.0.0.1/corvane-never-cached"));

  EXPECT_EQ(nullptr, DllFunction<DeleteEntry>(L"wininet.dll", "NoSuchFunction").GetAddress());
  EXPECT_EQ(nullptr, DllFunction<DeleteEntry>(L"corvane-no-such.dll", "DeleteUrlCacheEntryW").GetAddress());

  // A DLL that exists only in the current directory is not found by its bare name,
  // but its full path loads it.
  wchar_t system[MAX_PATH];
  ASSERT_NE(0u, GetSystemDirectoryW(system, MAX_PATH));
  ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\wininet.dll").c_str(), Path(L"planted.dll").c_str(), FALSE));
  wchar_t previous[MAX_PATH];
  ASSERT_NE(0u, GetCurrentDirectoryW(MAX_PATH, previous));
  ASSERT_TRUE(SetCurrentDirectoryW(folder_.c_str()));
  void* planted =
      reinterpret_cast<void*>(DllFunction<DeleteEntry>(L"planted.dll", "DeleteUrlCacheEntryW").GetAddress());
  void* by_path =
      reinterpret_cast<void*>(DllFunction<DeleteEntry>(Path(L"planted.dll"), "DeleteUrlCacheEntryW").GetAddress());
  SetCurrentDirectoryW(previous);
  EXPECT_EQ(nullptr, planted);
  EXPECT_NE(nullptr, by_path);
}

TEST(LimitDllSearchToSystemFolder, ABareNameIsNoLongerFoundBesideTheExecutable) {
  // The build puts the tests' marker DLL beside this executable. (The limit holds for the
  // rest of this process, as it does for the program's.)
  const std::wstring beside = GetModuleDirectory() + L"marker.dll";
  ASSERT_TRUE(FileExists(beside));
  HMODULE before = LoadLibraryW(L"marker.dll");
  EXPECT_NE(nullptr, before) << "the usual search looks beside the executable first";
  if (before) FreeLibrary(before);
  LimitDllSearchToSystemFolder();
  HMODULE after = LoadLibraryW(L"marker.dll");
  if (after) FreeLibrary(after);
  DeleteFileW((beside + L".loaded").c_str());
  EXPECT_EQ(nullptr, after);
  ModuleHandle system(LoadLibraryW(L"wininet.dll"));
  EXPECT_TRUE(system);
}

namespace {

// A bottom-up 24-bit BMP file of width x height pixels, rows padded to 4 bytes.
ByteBuffer MakeBmp(int width, int height) {
  // Rounds the row up to a multiple of 4: width 3 gives 9 bytes, stored as 12; width 5 gives 15,
  // stored as 16.
  int row = (width * 3 + 3) & ~3;
  uint32_t pixels = static_cast<uint32_t>(row * height);
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  file.bfType = 0x4D42;
  // The headers take 14 + 40 = 54 bytes. A 3 x 2 image adds 2 rows of 12 bytes, which makes a file
  // of 78.
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + pixels;
  info.biSize = sizeof(info);
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = pixels;
  // Fills the whole buffer with one byte value; the headers then overwrite the first 54 bytes and
  // the rest stays as pixels.
  ByteBuffer data(file.bfSize, 0x80);
  memcpy(data.data(), &file, sizeof(file));
  memcpy(data.data() + sizeof(file), &info, sizeof(info));
  return data;
}

// Subfolders are left out. A set makes two listings comparable whatever order the system returns
// the names in.
std::set<std::wstring> TemporaryFiles() {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW data;
  FindHandle find(FindFirstFileW((GetTemporaryDirectory() + L"*").c_str(), &data));
  if (find) {
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(data.cFileName);
    } while (FindNextFileW(find.get(), &data));
  }
  return names;
}

// Points this process's temporary folder (TMP) at a folder of its own for the scope, so
// that files other tests make in the shared temporary folder meanwhile do not count.
class PrivateTemporaryFolder {
 public:
  // The folder's path is worked out before TMP changes, so it lies inside the temporary folder
  // that was in force until then.
  PrivateTemporaryFolder()
      : previous_(GetEnvironmentValue(L"TMP")),
        folder_(CombinePath(GetTemporaryDirectory(), L"corvane-bitmap-" + std::to_wstring(GetCurrentProcessId()))) {
    CreateDirectories(folder_);
    SetEnvironmentVariableW(L"TMP", folder_.c_str());
  }
  ~PrivateTemporaryFolder() {
    // An empty saved value is restored as undefined, since GetEnvironmentValue gives the same
    // result for both.
    SetEnvironmentVariableW(L"TMP", previous_.empty() ? nullptr : previous_.c_str());
    DeleteDirectory(folder_, kDeleteAll);
  }

 private:
  std::wstring previous_;
  std::wstring folder_;
};

}  // namespace

TEST_F(ProcessTest, LoadBitmapFileGivesADibSection) {
  ByteBuffer bmp = MakeBmp(3, 2);
  WriteText(L"small.bmp", std::string(bmp.begin(), bmp.end()));
  BitmapHandle bitmap = LoadBitmapFile(Path(L"small.bmp"));
  ASSERT_TRUE(bitmap);
  DIBSECTION dib = {};
  // GetObjectW fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns the
  // smaller size of BITMAP.
  ASSERT_EQ(static_cast<int>(sizeof(dib)), GetObjectW(bitmap.get(), sizeof(dib), &dib));
  EXPECT_EQ(3, dib.dsBm.bmWidth);
  EXPECT_EQ(2, dib.dsBm.bmHeight);

  std::wstring missing = Path(L"missing.bmp");
  std::wstring text = ErrorOf([&] { LoadBitmapFile(missing); });
  EXPECT_TRUE(StartsWith(text, L"0x")) << WideToAnsi(text);
  EXPECT_NE(std::wstring::npos, text.find(L" - Error loading \"" + missing + L"\"")) << WideToAnsi(text);
}

TEST(LoadBitmapData, LoadsBytesAndLeavesNoTemporaryFile) {
  // Must come before the first listing, so that both listings look at the private folder.
  PrivateTemporaryFolder private_folder;
  std::set<std::wstring> before = TemporaryFiles();
  BitmapHandle bitmap = LoadBitmapData(MakeBmp(5, 4));
  ASSERT_TRUE(bitmap);
  BITMAP info = {};
  ASSERT_NE(0, GetObjectW(bitmap.get(), sizeof(info), &info));
  EXPECT_EQ(5, info.bmWidth);
  EXPECT_EQ(4, info.bmHeight);
  EXPECT_EQ(before, TemporaryFiles());

  // Bytes that are no bitmap: the load fails and the temporary file still goes.
  ByteBuffer garbage = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'};
  std::wstring text;
  try {
    LoadBitmapData(garbage);
  } catch (const std::exception& error) {
    text = ErrorText(error);
  }
  // The test does not know the temporary file's name, so it looks only for the text up to the
  // opening quote.
  EXPECT_NE(std::wstring::npos, text.find(L"Error loading \"")) << WideToAnsi(text);
  EXPECT_EQ(before, TemporaryFiles());
}
