// The record of what a run made, and the two clean-ups over real folders: a folder the
// run made goes whole; from one that was there before only the run's own entries go. The
// markers of the folders a run makes, and what a later run does with a killed run's.
#include "platform/created_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/guid.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

// A marker as a run writes it, naming |process|.
void WriteMarker(const std::wstring& folder, const ProcessIdentity& process) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&process);
  WriteWholeFile(folder + L"\\corvane.run", ByteBuffer(bytes, bytes + sizeof(process)));
}

// A process that has ended, as a marker would name it; gone already while a handle to it
// is still open.
ProcessIdentity EndedProcess() {
  const ProcessHandles started = StartProcess(L"cmd /c exit 0", 0);
  WaitForProcess(started.process.get());
  FILETIME times[4];
  GetProcessTimes(started.process.get(), &times[0], &times[1], &times[2], &times[3]);
  ProcessIdentity ended;
  ended.id = GetProcessId(started.process.get());
  ended.started = (static_cast<uint64_t>(times[0].dwHighDateTime) << 32) | times[0].dwLowDateTime;
  EXPECT_TRUE(IsProcessGone(ended));
  return ended;
}

class CreatedPathsTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = GetTemporaryDirectory() + L"corvane-created-" + NewGuidString(); }
  void TearDown() override { DeleteDirectory(root_, kDeleteAll); }
  std::wstring Path(const std::wstring& name) const { return root_ + L"\\" + name; }
  void Write(const std::wstring& name) { WriteWholeFile(Path(name), ByteBuffer{'x'}); }

  std::wstring root_;
  CreatedPaths created_;
};

TEST_F(CreatedPathsTest, FolderTheRunMadeGoesWithTheParentsItsCreationAdded) {
  CreateDirectories(root_);
  created_.AddDirectory(CreateDirectories(Path(L"made\\cab")));
  created_.AddDirectory(CreateDirectories(Path(L"made\\other")));
  created_.AddFile(Path(L"made\\cab\\f.txt"));
  Write(L"made\\cab\\f.txt");
  SetFileAttributesW(Path(L"made\\cab\\f.txt").c_str(), FILE_ATTRIBUTE_READONLY);  // as a cabinet may leave it
  EXPECT_TRUE(created_.IsCreated(Path(L"MADE\\\\cab\\")));                         // case and separators aside
  EXPECT_FALSE(created_.IsCreated(root_));
  EXPECT_FALSE(created_.IsCreated(Path(L"mad")));

  // A parent that still holds something stays; once empty it goes with the last folder.
  created_.DeleteFolder(Path(L"made\\cab"));
  EXPECT_FALSE(DirectoryExists(Path(L"made\\cab")));
  EXPECT_TRUE(DirectoryExists(Path(L"made\\other")));
  created_.DeleteFolder(Path(L"made\\other"));
  EXPECT_FALSE(DirectoryExists(Path(L"made")));
  EXPECT_TRUE(DirectoryExists(root_));
  EXPECT_FALSE(created_.IsCreated(Path(L"made")));
}

TEST_F(CreatedPathsTest, FromAnExistingFolderOnlyTheRunsOwnEntriesGo) {
  CreateDirectories(Path(L"docs"));
  Write(L"docs\\user.txt");
  Write(L"setup.msi");
  // Recorded before each is written, as the extraction does.
  for (const wchar_t* name :
       {L"new.txt", L"tool\\bin\\run.exe", L"tool\\bin\\lib.dll", L"docs\\extra.txt", L"setup.msi", L"busy\\x.txt"}) {
    created_.AddFile(Path(name));
    CreateDirectories(GetDirectoryPart(Path(name)));
    Write(name);
  }
  SetFileAttributesW(Path(L"tool\\bin\\run.exe").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(created_.IsCreated(Path(L"tool")));
  EXPECT_FALSE(created_.IsCreated(Path(L"docs")));
  EXPECT_FALSE(created_.IsCreated(Path(L"setup.msi")));
  Write(L"busy\\log.txt");  // written there by someone else meanwhile

  const std::vector<std::wstring> kept = created_.RemoveContent(root_ + L"\\");
  EXPECT_EQ((std::vector<std::wstring>{Path(L"busy"), Path(L"setup.msi")}), kept);
  for (const wchar_t* gone : {L"new.txt", L"tool", L"docs\\extra.txt", L"busy\\x.txt"}) {
    EXPECT_FALSE(FileExists(Path(gone)) || DirectoryExists(Path(gone))) << WideToAnsi(gone);
  }
  for (const wchar_t* stays : {L"docs\\user.txt", L"setup.msi", L"busy\\log.txt"}) {
    EXPECT_TRUE(FileExists(Path(stays))) << WideToAnsi(stays);
  }
  // Everything recorded there is forgotten: a second clean-up has nothing to do.
  EXPECT_TRUE(created_.RemoveContent(root_).empty());
}

}  // namespace

// A killed run's folder is known by its marker, written by this user, naming a process that
// is gone: ended, or its id now another process's. A running process's folder, an unmarked
// one, and among a temporary folder's folders one not named like a run's, stay.
TEST_F(CreatedPathsTest, FoldersOfGoneRunsAreRemoved) {
  const ProcessIdentity self = CurrentProcessIdentity();
  EXPECT_FALSE(IsProcessGone(self));
  ProcessIdentity reused = self;
  reused.started += 1;
  const ProcessIdentity ended = EndedProcess();
  const struct {
    const wchar_t* name;
    const ProcessIdentity* marker;
    bool removed;
  } cases[] = {
      {L"{ended}", &ended, true},      {L"{reused}", &reused, true}, {L"{running}", &self, false},
      {L"{unmarked}", nullptr, false}, {L"named", &ended, false},
  };
  for (const auto& c : cases) {
    CreateDirectories(Path(c.name) + L"\\sub");
    Write(std::wstring(c.name) + L"\\sub\\big.bin");
    if (c.marker) WriteMarker(Path(c.name), *c.marker);
  }
  static std::vector<std::wstring> removed;
  created_.RemoveLeftoverFolders(root_ + L"\\", [](const std::wstring& folder) { removed.push_back(folder); });
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::wstring>{Path(L"{ended}"), Path(L"{reused}")}));
  for (const auto& c : cases) EXPECT_NE(c.removed, DirectoryExists(Path(c.name))) << WideToAnsi(c.name);

  // One folder at a time, as a cab_path is looked at.
  EXPECT_FALSE(created_.RemoveLeftover(Path(L"{running}")));
  EXPECT_FALSE(created_.RemoveLeftover(Path(L"{unmarked}")));
  EXPECT_FALSE(created_.RemoveLeftover(Path(L"missing")));
  EXPECT_TRUE(created_.RemoveLeftover(Path(L"named")));
  EXPECT_FALSE(DirectoryExists(Path(L"named")));
}

// The run's marker names its process and start; it goes when the run's record goes (at
// the end of a run that was not killed), and the folder stays unless it is empty.
TEST_F(CreatedPathsTest, MarkerLastsAsLongAsTheRun) {
  CreateDirectories(root_);
  {
    CreatedPaths run;
    run.AddDirectory(CreateDirectories(Path(L"cab")));
    run.Mark(Path(L"cab"));
    run.AddDirectory(CreateDirectories(Path(L"empty")));
    run.Mark(Path(L"empty"));
    Write(L"cab\\kept.txt");
    const ByteBuffer bytes = ReadWholeFile(Path(L"cab\\corvane.run"));
    ProcessIdentity written;
    ASSERT_EQ(sizeof(written), bytes.size());
    std::memcpy(&written, bytes.data(), sizeof(written));
    EXPECT_EQ(GetCurrentProcessId(), written.id);
    EXPECT_EQ(CurrentProcessIdentity().started, written.started);
    EXPECT_NE(0u, GetFileAttributesW(Path(L"cab\\corvane.run").c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(IsOwnedByThisUser(Path(L"cab\\corvane.run")));
    EXPECT_FALSE(run.RemoveLeftover(Path(L"cab")));
  }
  EXPECT_TRUE(FileExists(Path(L"cab\\kept.txt")));
  EXPECT_FALSE(FileExists(Path(L"cab\\corvane.run")));
  EXPECT_FALSE(DirectoryExists(Path(L"empty")));
}
