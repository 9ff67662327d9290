// The record of what a run made, and the two clean-ups over real folders: a folder the
// run made goes whole; from one that was there before only the run's own entries go.
#include "platform/created_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/guid.h"
#include "platform/text.h"

namespace {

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
  EXPECT_TRUE(created_.IsCreated(Path(L"MADE\\\\cab\\")));  // case and separators aside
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
  for (const wchar_t* name : {L"new.txt", L"tool\\bin\\run.exe", L"tool\\bin\\lib.dll", L"docs\\extra.txt",
                              L"setup.msi", L"busy\\x.txt"}) {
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
