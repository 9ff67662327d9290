#include "pack/work_folder.h"

#include <windows.h>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

namespace pack {

WorkFolder::WorkFolder(const std::wstring& output_path) {
  const std::wstring guid = NewGuidString();
  path_ = GetDirectoryPart(output_path) + L"cvp" + guid.substr(1, guid.size() - 2) + L".tmp";
  if (!CreateDirectoryW(path_.c_str(), nullptr)) ThrowLastError(L"Error creating the work folder " + path_);
}

WorkFolder::~WorkFolder() {
  try {
    DeleteDirectory(path_, kDeleteAll);
  } catch (const std::exception&) {
    // Nothing to report to at this point; the folder's name says whose it is.
  }
}

}  // namespace pack
