// A folder of the packer's own beside the output, for the cabinets and FCI's temporary
// files: made when the object is made, removed with everything in it when it goes.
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

}  // namespace pack
