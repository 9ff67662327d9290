// A folder of the packer's own beside the output, for the cabinets, FCI's temporary
// files and the output while it is written: made when the object is made, removed with
// everything in it when it goes.
//
// A pack that is killed cannot remove its folder, and a folder holds about the payload's
// size. So each folder carries a marker naming the process that made it and the time
// that process started; making a folder first removes every folder of this kind beside
// the output whose process is gone (IsProcessGone: no process of that id, one that
// started at another time, or one that has ended). A folder without a readable marker,
// or whose process still runs, stays.
#pragma once

#include <string>

namespace pack {

class WorkFolder {
 public:
  // "<folder of |output_path|>\cvp<GUID>.tmp"; throws naming the folder when it cannot be made.
  explicit WorkFolder(const std::wstring& output_path);
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// The name of the marker file inside a work folder.
extern const wchar_t kWorkFolderMarker[];

}  // namespace pack
