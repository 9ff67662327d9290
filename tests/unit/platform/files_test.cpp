/*
 * Exercises file, directory, path, version, GUID and resource helpers against the real file
 * system. Tests that touch the disk run on a fixture that makes a uniquely named folder before the
 * test body and deletes it afterwards, so its cleanup also relies on the directory code under
 * test. Most other tests walk a table of inputs and expected results. Failures are checked through
 * the text that ErrorOf gives for a call, often only up to the system's own message, whose wording
 * can differ between systems.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file_identity.h"
#include "platform/handles.h"
#include "platform/text.h"

#include "test_support.h"

namespace {

// Copies every character, zero bytes included, and adds no terminator. An empty string gives an
// empty buffer.
ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

// A folder of the test's own in the temporary directory, removed afterwards.
class FilesTest : public ::testing::Test {
 protected:
  // The new GUID in the name keeps runs that share the temporary directory apart. No separator is
  // added because GetTemporaryDirectory ends in a backslash. A failed ASSERT here skips the test
  // body, but TearDown still runs.
  void SetUp() override {
    root_ = GetTemporaryDirectory() + L"corvane-files-" + NewGuidString();
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
  }
  void TearDown() override {
    // DeleteDirectoryErrors leaves a read-only file behind, and DeleteDirectory throws on such a
    // file, so the attribute is cleared first. In the other tests the file does not exist; the
    // call then fails and its result is ignored.
    SetFileAttributesW(Path(L"readonly.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    // 7 is 1 + 2 + 4: delete files, remove the folder itself and recurse into subfolders.
    // DeleteDirectoryFollowsItsFlags shows what each bit does.
    DeleteDirectory(root_, 7);
    EXPECT_FALSE(DirectoryExists(root_));
  }
  // Joins the text and resolves nothing, so "sub\..\ONE.TXT" or "a\\b" reaches the function under
  // test exactly as written.
  std::wstring Path(const std::wstring& name) const { return root_ + L"\\" + name; }
  // Goes through WriteWholeFile, so an existing file of that name is replaced. Folders inside the
  // name must exist already.
  std::wstring MakeFile(const std::wstring& name, const std::string& content = "data") const {
    WriteWholeFile(Path(name), Bytes(content));
    return Path(name);
  }
  // Uses EXPECT because a gtest ASSERT returns without a value and cannot stand in a function that
  // returns one. After a failure the path is still returned and the test goes on.
  std::wstring MakeDir(const std::wstring& name) const {
    EXPECT_TRUE(CreateDirectoryW(Path(name).c_str(), nullptr));
    return Path(name);
  }
  std::wstring root_;
};

TEST_F(FilesTest, ExistenceTellsFilesFromDirectories) {
  MakeFile(L"file.txt");
  MakeDir(L"dir");
  struct Case {
    std::wstring name;
    bool file;
    bool directory;
  } cases[] = {
      {L"file.txt", true, false},
      {L"dir", false, true},
      {L"missing.txt", false, false},
      {L"missing\\file.txt", false, false},
  };
  // A wide string does not print to a narrow stream, so a failure shows the name's length instead.
  // The lengths 8, 3, 11 and 16 all differ and so identify the row.
  for (const Case& c : cases) {
    EXPECT_EQ(c.file, FileExists(Path(c.name))) << c.name.size();
    EXPECT_EQ(c.directory, DirectoryExists(Path(c.name))) << c.name.size();
  }
  // Directories are looked up on the collapsed path; empty text names nothing.
  EXPECT_TRUE(DirectoryExists(root_ + L"\\\\dir"));
  EXPECT_FALSE(DirectoryExists(L""));
}

TEST_F(FilesTest, ExistenceErrorsOtherThanMissingThrow) {
  // Windows allows no control character in a file name. The failure is therefore error 123 (0x7b),
  // seen as 0x8007007b, and not one of the "missing" errors that merely give false.
  const std::wstring bad = Path(L"bad\x01name");
  EXPECT_TRUE(StartsWith(ErrorOf([&] { FileExists(bad); }), L"0x8007007b - GetFileAttributesW: " + bad + L": "));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { DirectoryExists(bad); }), L"0x8007007b - GetFileAttributesW: " + bad + L": "));
}

// CreateTemporaryFile creates the file and does not just choose a name: each path exists with size
// 0 as soon as the call returns.
TEST_F(FilesTest, TemporaryFilesAreNewAndEmpty) {
  const std::wstring first = CreateTemporaryFile();
  const std::wstring second = CreateTemporaryFile();
  EXPECT_NE(first, second);
  for (const std::wstring& path : {first, second}) {
    EXPECT_EQ(GetTemporaryDirectory(), GetDirectoryPart(path));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(0u, FileSize(path));
    // These files lie directly in the temporary directory, outside root_, so TearDown would not
    // remove them.
    RemoveFile(path);
    EXPECT_FALSE(FileExists(path));
  }
}

TEST_F(FilesTest, RemoveFileOfMissingFileThrows) {
  const std::wstring missing = Path(L"missing.txt");
  // The low 16 bits of the code are the Windows error: 0x80070002 is error 2, file not found. Only
  // the part before the system's message is compared.
  EXPECT_TRUE(StartsWith(ErrorOf([&] { RemoveFile(missing); }), L"0x80070002 - Error deleting \"" + missing + L"\": "));
}

TEST_F(FilesTest, CopyNeverOverwrites) {
  const std::wstring source = MakeFile(L"source.txt", "new");
  const std::wstring copy = Path(L"copy.txt");
  FileCopy(source, copy);
  EXPECT_EQ(Bytes("new"), ReadWholeFile(copy));
  EXPECT_TRUE(FileExists(source));

  const std::wstring existing = MakeFile(L"existing.txt", "old");
  // 0x50 is error 80, file exists. The check after it proves that the old content was not touched
  // before the copy was refused.
  EXPECT_TRUE(StartsWith(ErrorOf([&] { FileCopy(source, existing); }),
                         L"0x80070050 - Error copying \"" + source + L"\" to \"" + existing + L"\": "));
  EXPECT_EQ(Bytes("old"), ReadWholeFile(existing));
}

TEST_F(FilesTest, MoveReplacesTheDestination) {
  const std::wstring source = MakeFile(L"source.txt", "new");
  const std::wstring existing = MakeFile(L"existing.txt", "old");
  // Unlike FileCopy, a move onto an existing file succeeds: the source name is gone and the
  // destination holds the source's bytes.
  FileMove(source, existing);
  EXPECT_FALSE(FileExists(source));
  EXPECT_EQ(Bytes("new"), ReadWholeFile(existing));

  const std::wstring missing = Path(L"missing.txt");
  EXPECT_TRUE(StartsWith(ErrorOf([&] { FileMove(missing, existing); }),
                         L"0x80070002 - Error moving \"" + missing + L"\" to \"" + existing + L"\": "));
  // A move that fails leaves the destination as it was.
  EXPECT_EQ(Bytes("new"), ReadWholeFile(existing));
}

TEST_F(FilesTest, WholeFilesRoundTrip) {
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once,
  // and takes ten bytes, up to the "x". Zero, CR LF and 0x1a are bytes that text-mode reading or
  // writing could change or stop at.
  const std::string binary("\0\x01\xff\r\n\x1a text", 10);
  const std::wstring path = MakeFile(L"data.bin", binary);
  EXPECT_EQ(10u, FileSize(path));
  EXPECT_EQ(Bytes(binary), ReadWholeFile(path));
  // An empty buffer truncates an existing file.
  WriteWholeFile(path, ByteBuffer());
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(0u, FileSize(path));
  EXPECT_TRUE(ReadWholeFile(path).empty());
}

TEST_F(FilesTest, ReadOpensNonEmptyFilesOnly) {
  const std::wstring empty = MakeFile(L"empty.txt", "");
  const std::wstring full = MakeFile(L"full.txt", "x");
  // Held without sharing: only a read that opens the file can fail.
  FileHandle hold_empty(CreateFileW(empty.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // Share mode 0 refuses every other open for data while the handle lives, but the size can still
  // be looked up. So the empty file reads as empty without being opened, and the full one fails
  // with error 32 (0x20), a sharing violation.
  FileHandle hold_full(CreateFileW(full.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold_empty && hold_full);
  EXPECT_TRUE(ReadWholeFile(empty).empty());
  EXPECT_TRUE(StartsWith(ErrorOf([&] { ReadWholeFile(full); }), L"0x80070020 - Error opening \"" + full + L"\": "));
}

TEST_F(FilesTest, SharedReadToleratesOtherReaders) {
  // A running executable is held open for reading by its process: the plain read refuses
  // to share, the shared one reads it.
  const std::wstring path = MakeFile(L"held.bin", "held");
  // Sharing is checked both ways. This handle would let another reader in, so the plain read fails
  // only because its own open does not allow for the read access already held here.
  FileHandle hold(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold);
  EXPECT_TRUE(StartsWith(ErrorOf([&] { ReadWholeFile(path); }), L"0x80070020 - Error opening \"" + path + L"\": "));
  EXPECT_EQ(Bytes("held"), ReadWholeFileShared(path));
}

TEST_F(FilesTest, WholeFileErrorsNameThePath) {
  // The folder itself is missing, which gives error 3 (path not found) where a missing file in an
  // existing folder gives 2. Reading asks for the size first and so fails with the same message as
  // FileSize; writing goes straight to the open.
  const std::wstring missing = Path(L"missing\\file.txt");
  EXPECT_TRUE(StartsWith(ErrorOf([&] { FileSize(missing); }),
                         L"0x80070003 - Error getting file attributes of " + missing + L": "));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { ReadWholeFile(missing); }),
                         L"0x80070003 - Error getting file attributes of " + missing + L": "));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { WriteWholeFile(missing, Bytes("x")); }),
                         L"0x80070003 - Error opening " + missing + L": "));
}

// Large files are made sparse, so they cost no disk space.
TEST_F(FilesTest, SizesAboveFourGigabytes) {
  struct Case {
    const wchar_t* name;
    int64_t size;
  } cases[] = {{L"3gb.bin", 3221225472LL}, {L"5gb.bin", 5368709120LL}, {L"2gb.bin", 2147483647LL}};
  for (const Case& c : cases) {
    // Opened without sharing, so the handle has to be closed before ReadWholeFile is tried below;
    // it goes out of scope at the end of each round.
    FileHandle file(CreateFileW(Path(c.name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER end;
    end.QuadPart = c.size;
    // SetEndOfFile puts the end at the current file position, so the pointer must be moved first.
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.get()));
  }
  // 3221225472 is above 2^31 but below 2^32, so FileSize still returns it. 5368709120 is 2^32 +
  // 1073741824 and is refused; the 1 in the message equals the size's upper 32 bits.
  EXPECT_EQ(3221225472u, FileSize(Path(L"3gb.bin")));
  EXPECT_EQ(L"File " + Path(L"5gb.bin") + L" is > 2GB (1)", ErrorOf([&] { FileSize(Path(L"5gb.bin")); }));
  // Downloads and copies ask for any size.
  EXPECT_EQ(3221225472u, LargeFileSize(Path(L"3gb.bin")));
  EXPECT_EQ(5368709120u, LargeFileSize(Path(L"5gb.bin")));
  // A file between 2 GB and 4 GB fails instead of reading as empty.
  EXPECT_EQ(L"File " + Path(L"3gb.bin") + L" is > 2GB (3221225472 bytes)",
            ErrorOf([&] { ReadWholeFile(Path(L"3gb.bin")); }));
  // One byte less does not fit a 32-bit process's memory: the error says which file.
  EXPECT_EQ(L"Not enough memory to read \"" + Path(L"2gb.bin") + L"\" (2147483647 bytes)",
            ErrorOf([&] { ReadWholeFile(Path(L"2gb.bin")); }));
}

// The text of bad_alloc's what() differs between standard libraries, so ErrorText has wording of
// its own for it.
TEST(ErrorText, NamesWhatOperatorNewsErrorMeans) { EXPECT_EQ(L"Not enough memory", ErrorText(std::bad_alloc())); }

TEST(FileVersion, OneTranslationGivesTheWholeRecord) {
  const std::wstring path = TestDataPath(L"version/one.exe");
  const FileVersionRecord record = GetFileVersionRecord(path);
  EXPECT_EQ(0xFEEF04BDu, record.signature);
  EXPECT_EQ(0x00060000u, record.file_version_ms);
  EXPECT_EQ((2900u << 16) | 2180u, record.file_version_ls);
  EXPECT_EQ((9u << 16) | 8u, record.product_version_ms);
  EXPECT_EQ((7u << 16) | 6u, record.product_version_ls);
  EXPECT_EQ(0x3Fu, record.file_flags_mask);
  EXPECT_EQ(static_cast<uint32_t>(VOS_NT_WINDOWS32), record.file_os);
  EXPECT_EQ(static_cast<uint32_t>(VFT_APP), record.file_type);
  EXPECT_EQ((1252u << 16) | 0x0409u, record.translation);
  EXPECT_EQ(L"6.0.2900.2180", GetFileVersion(path));
}

// A table with two pairs is an error, not a reason to take the first. With no table the query
// itself fails; its code is left open, and the test only asks for some "0x..." before the message.
TEST(FileVersion, TranslationTableMustHoldOnePair) {
  const std::wstring two = TestDataPath(L"version/two.exe");
  EXPECT_EQ(L"VerQueryValue(" + two + L", \"\\VarFileInfo\\Translation\"): invalid size",
            ErrorOf([&] { GetFileVersion(two); }));
  const std::wstring none = TestDataPath(L"version/none.exe");
  const std::wstring message = ErrorOf([&] { GetFileVersionRecord(none); });
  EXPECT_TRUE(StartsWith(message, L"0x")) << WideToAnsi(message);
  EXPECT_NE(std::wstring::npos, message.find(L" - VerQueryValue(" + none + L", \"\\VarFileInfo\\Translation\"): "))
      << WideToAnsi(message);
}

// A file without version data already fails when the size of that data is asked for, before any
// translation is looked up.
TEST_F(FilesTest, FileVersionOfFileWithoutVersionThrows) {
  const std::wstring path = MakeFile(L"plain.txt");
  const std::wstring message = ErrorOf([&] { GetFileVersionRecord(path); });
  EXPECT_TRUE(StartsWith(message, L"0x")) << WideToAnsi(message);
  EXPECT_NE(std::wstring::npos, message.find(L" - GetFileVersionInfoSize(" + path + L"): ")) << WideToAnsi(message);
}

TEST(FileVersion, SystemUserExeHasAVersion) {
  // Operating-system detection reads this file.
  const std::wstring path = CombinePath(GetSystemDirectoryPath(), L"user.exe");
  if (!FileExists(path)) GTEST_SKIP() << "no user.exe in " << WideToAnsi(GetSystemDirectoryPath());
  EXPECT_EQ(0xFEEF04BDu, GetFileVersionRecord(path).signature);
  // Shows that the text GetFileVersion builds is text ParseVersion accepts, whatever version this
  // system's file has.
  EXPECT_NO_THROW(ParseVersion(GetFileVersion(path)));
}

// Empty text is valid and means 0.0.0.0. 2147483647 is the largest value an int32_t part can hold.
TEST(Versions, ParseFillsMissingPartsWithZero) {
  struct Case {
    std::wstring text;
    int32_t major, minor, build, revision;
  } cases[] = {
      {L"", 0, 0, 0, 0},
      {L"1", 1, 0, 0, 0},
      {L"1.2", 1, 2, 0, 0},
      {L"1.2.3.4", 1, 2, 3, 4},
      {L"6.0.2900.2180", 6, 0, 2900, 2180},
      {L"2147483647.0", 2147483647, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const VersionNumber v = ParseVersion(c.text);
    EXPECT_EQ(c.major, v.major) << WideToAnsi(c.text);
    EXPECT_EQ(c.minor, v.minor) << WideToAnsi(c.text);
    EXPECT_EQ(c.build, v.build) << WideToAnsi(c.text);
    EXPECT_EQ(c.revision, v.revision) << WideToAnsi(c.text);
  }
}

// The message tells which check refused the text. Any character but digits and dots is a format
// error; an empty part is a missing number. In "1.2.3.4.5" the fourth part is all that remains,
// "4.5", which is no number. 4294967296 is 2^32, which must be refused and not wrap round to 0.
TEST(Versions, ParseRejectsMalformedText) {
  struct Case {
    std::wstring text;
    std::wstring message;
  } cases[] = {
      {L"a1.2", L"Invalid version format: a1.2"},
      {L"1.2-beta", L"Invalid version format: 1.2-beta"},
      {L" 1.2", L"Invalid version format:  1.2"},
      {L"+1", L"Invalid version format: +1"},
      {L"1..2", L"Missing number"},
      {L".1", L"Missing number"},
      {L"1.", L"Missing number"},
      {L"1.2.3.4.5", L"Invalid number: 4.5"},
      {L"4294967296", L"Invalid number: 4294967296"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, ErrorOf([&] { ParseVersion(c.text); })) << WideToAnsi(c.text);
}

TEST(Versions, CompareGoesPartByPart) {
  struct Case {
    std::wstring a, b;
    int result;
  } cases[] = {
      {L"2.0", L"10.0", -1},       {L"1.0.0.0", L"1", 0}, {L"1.2", L"1.2.0.0", 0},  {L"1.10", L"1.9", 1},
      {L"1.2.3.5", L"1.2.3.4", 1}, {L"", L"0.0.0.1", -1}, {L"3", L"2.99.99.99", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, CompareVersions(c.a, c.b)) << WideToAnsi(c.a + L" vs " + c.b);
    // The results are exactly -1, 0 or 1, so swapping the arguments must give the negated value.
    EXPECT_EQ(-c.result, CompareVersions(c.b, c.a)) << WideToAnsi(c.b + L" vs " + c.a);
  }
  EXPECT_EQ(L"Invalid version format: x", ErrorOf([] { CompareVersions(L"1", L"x"); }));
}

// A backslash anywhere wins over a later slash: "C:\a\b/c.txt" splits after "a\", and the name is
// "b/c.txt". The directory part keeps its separator, so in each row directory plus name gives the
// path again.
TEST(Paths, SplitAtTheLastBackslashElseSlash) {
  struct Case {
    std::wstring path, directory, name;
  } cases[] = {
      {L"C:\\a\\b.txt", L"C:\\a\\", L"b.txt"},
      {L"C:\\a\\", L"C:\\a\\", L""},
      {L"b.txt", L"", L"b.txt"},
      {L"", L"", L""},
      {L"http://host/dir/b.txt", L"http://host/dir/", L"b.txt"},
      {L"C:\\a\\b/c.txt", L"C:\\a\\", L"b/c.txt"},
      // Only the directory part keeps the scheme, and only in exactly this spelling.
      {L"file://", L"file://", L""},
      {L"file://b.txt", L"file://", L"b.txt"},
      {L"file://server/share/b.txt", L"file://server/share/", L"b.txt"},
      {L"FILE://x", L"FILE://", L"x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.directory, GetDirectoryPart(c.path)) << WideToAnsi(c.path);
    EXPECT_EQ(c.name, GetFileNamePart(c.path)) << WideToAnsi(c.path);
  }
}

TEST(Paths, SafeFileNameReplacesWhatWindowsRefuses) {
  // Each refused character, control characters such as tab included, becomes one underscore, so
  // the length stays the same. Blanks, parentheses and letters outside ASCII are kept, as the next
  // check shows.
  EXPECT_EQ(SafeFileName(L"a<b>c:d\"e/f\\g|h?i*j\tk\x01l"), L"a_b_c_d_e_f_g_h_i_j_k_l");
  EXPECT_EQ(SafeFileName(L"Fennel Notes 3.0 (x64) \u00e9"), L"Fennel Notes 3.0 (x64) \u00e9");
}

// A relative part with its own drive replaces the directory, and one that starts with a backslash
// keeps only the drive. Steps up stop at the root: from "\\srv\share\a" the second ".." cannot
// leave the share.
TEST(Paths, CombineJoinsAndResolvesDotParts) {
  struct Case {
    std::wstring directory, relative, result;
  } cases[] = {
      {L"C:\\a", L"b.txt", L"C:\\a\\b.txt"},
      {L"C:\\a\\", L"b\\c.txt", L"C:\\a\\b\\c.txt"},
      {L"C:\\a\\b", L"..\\c.txt", L"C:\\a\\c.txt"},
      {L"C:\\a", L".\\c.txt", L"C:\\a\\c.txt"},
      {L"C:\\a", L"D:\\x.txt", L"D:\\x.txt"},
      {L"C:\\a", L"", L"C:\\a"},
      {L"", L"C:\\x.txt", L"C:\\x.txt"},
      {L"C:\\a\\b", L"\\x.txt", L"C:\\x.txt"},
      {L"\\\\srv\\share\\a", L"..\\..\\x.txt", L"\\\\srv\\share\\x.txt"},
      // Names that merely begin with dots are names, not steps up.
      {L"out\\sub", L"..foo.txt", L"out\\sub\\..foo.txt"},
      {L"C:\\a", L"...\\.x", L"C:\\a\\...\\.x"},
      {L"C:\\a\\", L"", L"C:\\a\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, CombinePath(c.directory, c.relative)) << WideToAnsi(c.directory + L" + " + c.relative);
  }
  EXPECT_EQ(L"Error combining \"\" and \"\"", ErrorOf([] { CombinePath(L"", L""); }));
  // The result has 3 + 300 + 6 = 309 characters, more than the 260 of MAX_PATH, and must not be
  // cut or refused.
  const std::wstring deep = L"C:\\" + std::wstring(300, L'd');
  EXPECT_EQ(deep + L"\\f.bin", CombinePath(deep, L"f.bin"));
}

TEST(Paths, ExtendedFormForLongPathsOnly) {
  // The row that adds "e" has 248 characters and is the first to get the prefix. The two rows
  // together pin the limit to the exact character.
  const std::wstring d244(244, L'd');  // "C:\" and 244 characters: 247, one below a folder's limit
  const std::wstring d300(300, L'd');
  struct Case {
    std::wstring path, extended;
  } cases[] = {
      {L"C:\\a\\b.txt", L"C:\\a\\b.txt"},
      {L"b.txt", L"b.txt"},  // the current directory of the tests is short
      {L"C:\\" + d244, L"C:\\" + d244},
      {L"C:\\" + d244 + L"e", L"\\\\?\\C:\\" + d244 + L"e"},
      // The extended form is taken literally: its "." and ".." are resolved and "/" turned
      // into "\" before.
      {L"C:/" + d300 + L"/x/./../f.bin", L"\\\\?\\C:\\" + d300 + L"\\f.bin"},
      {L"\\\\server\\share\\" + d300, L"\\\\?\\UNC\\server\\share\\" + d300},
      // Already handed to the file system as it is.
      {L"\\\\?\\C:\\" + d300 + L"\\..\\x", L"\\\\?\\C:\\" + d300 + L"\\..\\x"},
      {L"\\\\.\\pipe\\" + d300, L"\\\\.\\pipe\\" + d300},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.extended, ExtendedPath(c.path)) << WideToAnsi(c.path);
  // FullPath resolves the dot parts of a long path too, but adds no prefix.
  EXPECT_EQ(L"C:\\" + d300 + L"\\f.bin", FullPath(L"C:\\" + d300 + L"\\x\\..\\f.bin"));
}

// Only dots and blanks at the end of a part are ignored, in any mix: "y.txt ." equals "Y.TXT". A
// dot at the start or in the middle counts, and case is ignored beyond ASCII as well.
TEST(Paths, SameWindowsPathIgnoresCaseAndTrailingDotsAndBlanksOfEachPart) {
  struct Case {
    const wchar_t *a, *b;
    bool same;
  } cases[] = {
      {L"dir\\X.txt", L"DIR.\\x.txt", true}, {L"y.txt.", L"y.txt", true},  {L"y.txt .", L"Y.TXT", true},
      {L"a\\b", L"a\\b\\c", false},          {L"a.b\\c", L"ab\\c", false}, {L"y.txt", L"y.tx", false},
      {L"\u00e9.txt", L"\u00c9.txt", true},  {L".x", L"x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.same, SameWindowsPath(c.a, c.b)) << WideToAnsi(c.a) << " / " << WideToAnsi(c.b);
}

TEST_F(FilesTest, IdentityAndFinalPathFollowTheFileNotItsSpelling) {
  const std::wstring file = MakeFile(L"one.txt");
  // A hard link is a second name for the same file, so equal identities here cannot come from
  // comparing paths.
  ASSERT_TRUE(CreateHardLinkW(Path(L"two.txt").c_str(), file.c_str(), nullptr));
  MakeFile(L"other.txt");
  MakeDir(L"sub");
  FileIdentity one, two, spelt, other;
  ASSERT_TRUE(GetFileIdentity(file, one));
  ASSERT_TRUE(GetFileIdentity(Path(L"two.txt"), two));
  ASSERT_TRUE(GetFileIdentity(Path(L"sub\\..\\.\\ONE.TXT"), spelt));
  ASSERT_TRUE(GetFileIdentity(Path(L"other.txt"), other));
  EXPECT_TRUE(one == two && one == spelt);
  EXPECT_FALSE(one == other);
  // A missing file or folder gives false and no exception. |other| is passed again as the output,
  // so the comparison that needs its old value has to come first.
  EXPECT_FALSE(GetFileIdentity(Path(L"missing.txt"), other));
  EXPECT_FALSE(GetFileIdentity(Path(L"gone\\missing.txt"), other));
  // The names as stored, whatever the spelling asked for.
  const std::wstring final_path = GetFinalPath(Path(L"sub\\..\\ONE.TXT"));
  EXPECT_EQ(final_path, GetFinalPath(file));
  // Only the last eight characters are compared, the backslash and the stored lower-case name,
  // since the folders before them may be spelled differently from root_.
  EXPECT_EQ(final_path.substr(final_path.size() - 8), L"\\one.txt");
  // rfind with position 0 can match only at the start, so this is a test for the prefix.
  EXPECT_EQ(ErrorOf([&] { GetFinalPath(Path(L"missing.txt")); }).rfind(L"0x80070002 - Error opening \"", 0), 0u);
}

// Two leading backslashes are kept, and three become two; every later run becomes one. A single
// leading backslash stays single, and forward slashes are left alone.
TEST(Paths, CollapseBackslashesKeepsUncAndDevicePrefixes) {
  struct Case {
    const wchar_t* path;
    const wchar_t* collapsed;
  } cases[] = {
      {L"C:\\\\a\\\\b", L"C:\\a\\b"},
      {L"C:\\a\\\\\\b\\\\", L"C:\\a\\b\\"},
      {L"\\\\a", L"\\\\a"},
      {L"\\\\server\\share\\\\x", L"\\\\server\\share\\x"},
      {L"\\\\\\server\\share", L"\\\\server\\share"},
      {L"\\\\?\\C:\\\\x", L"\\\\?\\C:\\x"},
      {L"\\\\?\\UNC\\server\\\\share", L"\\\\?\\UNC\\server\\share"},
      {L"\\\\.\\C:\\x", L"\\\\.\\C:\\x"},
      {L"\\x\\\\y", L"\\x\\y"},
      {L"C:/a//b", L"C:/a//b"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.collapsed, CollapseBackslashes(c.path)) << WideToAnsi(c.path);
}

// A path handed to the file system as it is ("\\?\C:\...") keeps its prefix through
// every directory operation: collapsed to "\?\C:\..." it would name nothing that exists.
TEST_F(FilesTest, DirectoryOperationsKeepTheDevicePrefix) {
  // The same folder in the extended form. What is made through it is then looked up through the
  // plain path, to show that both reach one place.
  const std::wstring device = L"\\\\?\\" + root_;
  EXPECT_TRUE(DirectoryExists(device));
  EXPECT_EQ(device + L"\\a", CreateDirectories(device + L"\\\\a\\b"));
  EXPECT_TRUE(DirectoryExists(Path(L"a\\b")));
  MakeFile(L"a\\b\\f.txt");
  EXPECT_TRUE(DeleteDirectory(device + L"\\a", kDeleteAll));
  EXPECT_FALSE(DirectoryExists(Path(L"a")));
}

// The first check holds only while the test program is called platform_tests.exe. The module's and
// the temporary directory end in a backslash; the system and Windows directories do not, so
// callers must add one.
TEST(WellKnownDirectories, AnswerFromThePlatform) {
  const std::wstring module = GetModulePath();
  EXPECT_TRUE(EndsWith(module, L"\\platform_tests.exe")) << WideToAnsi(module);
  EXPECT_EQ(module.substr(0, module.size() - GetFileNamePart(module).size()), GetModuleDirectory());
  EXPECT_TRUE(EndsWith(GetTemporaryDirectory(), L"\\"));
  EXPECT_TRUE(DirectoryExists(GetTemporaryDirectory()));
  for (const std::wstring& directory :
       {GetSystemDirectoryPath(), GetWindowsDirectoryPath(), GetSystemWindowsDirectoryPath()}) {
    EXPECT_TRUE(DirectoryExists(directory)) << WideToAnsi(directory);
    EXPECT_FALSE(EndsWith(directory, L"\\")) << WideToAnsi(directory);
  }
  EXPECT_TRUE(StartsWith(GetSystemDirectoryPath(), GetWindowsDirectoryPath() + L"\\"));
}

TEST_F(FilesTest, CurrentDirectoryFollowsTheProcess) {
  const std::wstring previous = GetCurrentDirectoryPath();
  ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
  const std::wstring current = GetCurrentDirectoryPath();
  // Windows does not remove a folder that is a process's current directory, so TearDown needs this
  // step back. It comes before the check so that it runs whatever the outcome.
  SetCurrentDirectoryW(previous.c_str());
  EXPECT_EQ(0, lstrcmpiW(root_.c_str(), current.c_str())) << WideToAnsi(current);
}

// Wine takes paths of any length in either form; this shows that every file function
// reaches the same files through the extended form, "." and ".." parts included.
TEST_F(FilesTest, FileFunctionsTakePathsOfAnyLength) {
  std::wstring deep = root_;
  // Adds 15 parts of a backslash and 40 equal letters, "a" to "o": 15 * 41 = 615 characters on top
  // of root_, so the assertion below holds for any root_.
  for (int part = 0; part < 15; ++part) deep += L"\\" + std::wstring(40, static_cast<wchar_t>(L'a' + part));
  ASSERT_GT(deep.size(), 600u);
  const std::wstring top = Path(std::wstring(40, L'a'));
  EXPECT_EQ(top, CreateDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  const std::wstring file = deep + L"\\f.txt";
  WriteWholeFile(file, Bytes("deep"));
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(4u, FileSize(file));
  EXPECT_EQ(Bytes("deep"), ReadWholeFile(file));
  // The folder "x" is never created. The path works because "x\.." is resolved as text before the
  // system sees it.
  EXPECT_EQ(Bytes("deep"), ReadWholeFileShared(deep + L"\\x\\..\\f.txt"));
  FileCopy(file, deep + L"\\copy.txt");
  FileMove(deep + L"\\copy.txt", deep + L"\\.\\moved.txt");
  EXPECT_FALSE(FileExists(deep + L"\\copy.txt"));
  EXPECT_EQ(Bytes("deep"), ReadWholeFile(deep + L"\\moved.txt"));
  RemoveFile(deep + L"\\moved.txt");
  EXPECT_FALSE(FileExists(deep + L"\\moved.txt"));
  EXPECT_TRUE(DeleteDirectory(top, kDeleteAll));
  EXPECT_FALSE(DirectoryExists(top));
}

TEST_F(FilesTest, CreateDirectoriesReturnsTheOutermostCreated) {
  // Three levels are new, and the outermost is returned, so deleting that one path would undo the
  // whole call. In the next call only "d" is new, and so "d" is what comes back.
  EXPECT_EQ(Path(L"a"), CreateDirectories(Path(L"a\\\\b\\c\\")));
  EXPECT_TRUE(DirectoryExists(Path(L"a\\b\\c")));
  EXPECT_EQ(Path(L"a\\b\\d"), CreateDirectories(Path(L"a\\b\\d")));
  // Everything exists: nothing created, nothing to report.
  EXPECT_EQ(L"", CreateDirectories(Path(L"a\\b\\c")));
  EXPECT_EQ(L"", CreateDirectories(root_));

  // A file in the way is not a directory, so creating it is tried and fails.
  const std::wstring file = MakeFile(L"file");
  // Levels are made from the outside in, so the error names the file in the way and not the "sub"
  // below it. 0xb7 is error 183, already exists.
  EXPECT_TRUE(StartsWith(ErrorOf([&] { CreateDirectories(file + L"\\sub"); }),
                         L"0x800700b7 - Error in CreateDirectory: " + file + L": "));
}

// What an elevated run makes for itself is made with a protected list that lets only
// Administrators and SYSTEM write, every level of it; under Wine that shows as nobody
// else having an entry at all.
TEST_F(FilesTest, AdminsOnlyFoldersAreMadeWithTheProtectedList) {
  const SECURITY_ATTRIBUTES* security = AdminsOnlySecurity();
  ASSERT_NE(nullptr, security);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(security->lpSecurityDescriptor, &control, &revision));
  // A protected list takes no entries from the parent folder; otherwise those of the temporary
  // directory would be added to it.
  EXPECT_NE(0, control & SE_DACL_PROTECTED);
  wchar_t* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(security->lpSecurityDescriptor, SDDL_REVISION_1,
                                                                   DACL_SECURITY_INFORMATION, &text, nullptr));
  // BA (Administrators) and SY (SYSTEM) get full access, BU (Users) only read and execute,
  // 0x1200a9. OICI passes each entry on to the files and folders created inside.
  EXPECT_STREQ(L"D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)", text);
  // The conversion allocated the text with LocalAlloc, so the caller has to free it.
  LocalFree(text);

  EXPECT_EQ(Path(L"kept"), CreateDirectories(Path(L"kept\\inner"), true));
  EXPECT_EQ(Path(L"plain"), CreateDirectories(Path(L"plain")));
  // Both levels are checked because a list set only on the innermost folder would leave "kept"
  // open. WD stands for Everyone.
  for (const wchar_t* name : {L"kept", L"kept\\inner"}) {
    EXPECT_EQ(std::wstring::npos, AccessListText(Path(name)).find(L";;;WD)")) << WideToAnsi(AccessListText(Path(name)));
  }
  // The counter-check: a folder made without the flag does have an entry for Everyone, so the
  // checks above do not pass merely because such an entry never appears.
  EXPECT_NE(std::wstring::npos, AccessListText(Path(L"plain")).find(L";;;WD)"));

  // A new folder is never one that was there: another name is taken.
  const std::wstring made = CreateNewFolder(root_ + L"\\", L"kept", true);
  EXPECT_EQ(root_ + L"\\", GetDirectoryPart(made));
  EXPECT_TRUE(IsGuidString(GetFileNamePart(made))) << WideToAnsi(made);
  EXPECT_EQ(Path(L"fresh"), CreateNewFolder(root_ + L"\\", L"fresh", false));
}

// A path rooted on the current drive ("\dir") names the same folder whatever the current
// directory is: it is created and deleted there, not below the current directory.
TEST_F(FilesTest, RootedPathsStayRooted) {
  // The next line cuts off two characters, which is right only for a drive letter and colon, not
  // for a network path.
  ASSERT_EQ(L':', root_[1]);
  const std::wstring rooted = root_.substr(2);  // "\users\...\corvane-files-{...}"
  const std::wstring previous = GetCurrentDirectoryPath();
  // The current directory is moved to a folder inside root_, on the same drive. If the leading
  // backslash were lost, "x" would appear below "cwd" and made_here would be false.
  MakeDir(L"cwd");
  ASSERT_TRUE(SetCurrentDirectoryW(Path(L"cwd").c_str()));
  const std::wstring created = CreateDirectories(rooted + L"\\x\\y");
  const bool made_here = DirectoryExists(Path(L"x\\y"));
  MakeFile(L"x\\y\\f.txt");
  const bool deleted = DeleteDirectory(rooted + L"\\x", 7);
  const bool gone = !DirectoryExists(Path(L"x"));
  // The results are only collected until here and checked once the old current directory is back,
  // so a failed check cannot leave the process in a folder that TearDown must delete.
  SetCurrentDirectoryW(previous.c_str());
  EXPECT_EQ(rooted + L"\\x", created);
  EXPECT_TRUE(made_here);
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(gone);
}

TEST_F(FilesTest, DeleteDirectoryFollowsItsFlags) {
  // The calls below build on each other: each one works on what the last one left of this tree.
  // Flag 1 deletes files, 2 removes the folder itself and 4 recurses. A file kept because 1 was
  // not given makes the answer false; a subfolder in the way without 4 makes the removal throw.
  auto make_tree = [this] {
    MakeDir(L"t");
    MakeFile(L"t\\f1.txt");
    MakeDir(L"t\\sub");
    MakeFile(L"t\\sub\\f2.txt");
  };
  make_tree();
  // Files only: the tree of folders stays and everything asked for was done.
  EXPECT_TRUE(DeleteDirectory(Path(L"t"), 1));
  EXPECT_FALSE(FileExists(Path(L"t\\f1.txt")));
  EXPECT_TRUE(FileExists(Path(L"t\\sub\\f2.txt")));
  // Removing the folder without recursing fails on the subfolder that is left.
  EXPECT_TRUE(StartsWith(ErrorOf([&] { DeleteDirectory(Path(L"t"), 3); }),
                         L"0x80070091 - Error deleting directory: " + Path(L"t") + L": "));
  EXPECT_TRUE(FileExists(Path(L"t\\sub\\f2.txt")));
  // Self without files: a file stays, so the folder stays and the answer is false.
  EXPECT_FALSE(DeleteDirectory(Path(L"t\\sub"), 2));
  EXPECT_TRUE(FileExists(Path(L"t\\sub\\f2.txt")));
  // Recursing into subfolders without deleting their files.
  EXPECT_FALSE(DeleteDirectory(Path(L"t"), 6));
  EXPECT_TRUE(DirectoryExists(Path(L"t\\sub")));
  // Everything, with doubled and trailing backslashes in the path.
  EXPECT_TRUE(DeleteDirectory(root_ + L"\\\\t\\\\", 7));
  EXPECT_FALSE(DirectoryExists(Path(L"t")));
  // An empty folder goes too; a missing one is already gone.
  MakeDir(L"empty");
  EXPECT_TRUE(DeleteDirectory(Path(L"empty"), 2));
  EXPECT_FALSE(DirectoryExists(Path(L"empty")));
  EXPECT_TRUE(DeleteDirectory(Path(L"missing"), 7));
  EXPECT_TRUE(DeleteDirectory(Path(L"missing\\deeper"), 7));
}

TEST_F(FilesTest, DeleteDirectoryErrors) {
  EXPECT_EQ(L"Missing flags", ErrorOf([&] { DeleteDirectory(root_, 0); }));
  // -1 has every bit set, yet it is refused just like 0.
  EXPECT_EQ(L"Missing flags", ErrorOf([&] { DeleteDirectory(root_, -1); }));
  const std::wstring locked = MakeFile(L"readonly.txt");
  // Windows refuses to delete a read-only file with error 5, access denied. The message names that
  // file, not the folder the call was given.
  ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(
      StartsWith(ErrorOf([&] { DeleteDirectory(root_, 7); }), L"0x80070005 - Error deleting " + locked + L": "));
  EXPECT_TRUE(FileExists(locked));
}

TEST(Resources, ExistsByNameAndType) {
  // Loaded as a data file, the module can be searched for resources without any of its code
  // running.
  ModuleHandle module(LoadLibraryExW(TestDataPath(L"version/one.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(module);
  // "#" and a number stand for a numeric identifier; type 16 is the version resource. The two
  // checks after it show that a wrong number and names in words give false and do not throw.
  EXPECT_TRUE(ResourceExists(module.get(), L"#1", L"#16"));
  EXPECT_FALSE(ResourceExists(module.get(), L"#2", L"#16"));
  EXPECT_FALSE(ResourceExists(module.get(), L"RES_CONFIGURATION", L"CUSTOM"));
}

TEST(Guids, TextRoundTrips) {
  const std::wstring text = NewGuidString();
  // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
  ASSERT_EQ(38u, text.size());
  EXPECT_EQ(L'{', text.front());
  EXPECT_EQ(L'}', text.back());
  EXPECT_NE(text, NewGuidString());
  EXPECT_EQ(text, GuidToString(GuidFromString(text)));

  const std::wstring lower = L"c0a7a11e-5eed-4d1b-9a3c-0000000000a1";
  const std::wstring upper = L"{C0A7A11E-5EED-4D1B-9A3C-0000000000A1}";
  // Either brace may be missing on its own, and case does not matter. The output has one form,
  // upper case with both braces, so texts that went through GuidToString can be compared directly.
  for (const std::wstring& form : {lower, L"{" + lower, lower + L"}", L"{" + lower + L"}"}) {
    EXPECT_EQ(upper, GuidToString(GuidFromString(form))) << WideToAnsi(form);
    EXPECT_TRUE(IsGuidString(form)) << WideToAnsi(form);
  }
}

// The fourth text is one digit short in its last group, a near miss next to the plainly wrong
// ones. For the same input IsGuidString gives false while GuidFromString throws.
TEST(Guids, MalformedTextIsRejected) {
  // Windows answers CO_E_IIDSTRING for malformed text, Wine E_INVALIDARG; both are a "no".
  for (const std::wstring& text :
       {std::wstring(), std::wstring(L"not a guid"), std::wstring(L"{1234}"),
        std::wstring(L"C0A7A11E-5EED-4D1B-9A3C-0000000000A"), std::wstring(L"C:\\packages\\product.msi")}) {
    EXPECT_FALSE(IsGuidString(text)) << WideToAnsi(text);
    const std::wstring message = ErrorOf([&] { GuidFromString(text); });
    EXPECT_TRUE(StartsWith(message, L"0x800401f4 - Error in ::IIDFromString: ") ||
                StartsWith(message, L"0x80070057 - Error in ::IIDFromString: "))
        << WideToAnsi(message);
  }
}

}  // namespace
