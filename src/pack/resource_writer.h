// Writing the packed executable: a copy of the template in a temporary file beside the
// output, its resources updated there, moved into place only after every step worked.
//
// Guarantees:
// - The output path is untouched unless Commit succeeds; an abandoned writer removes
//   its temporary file.
// - The template must be a PE file ("MZ" header pointing at a "PE\0\0" signature).
// - Resources a packed template may already carry (every "RES_CAB" and the "CUSTOM"
//   resources RES_CONFIGURATION, RES_CAB_LIST, RES_BANNER, RES_SPLASH) are dropped, so
//   nothing of an earlier pack survives next to the new content; every other resource
//   of the template is kept byte for byte.
// - Resources are written language neutral, where FindResource looks first.
#pragma once

#include <string>

#include "platform/files.h"

namespace pack {

class ResourceWriter {
 public:
  ResourceWriter(const std::wstring& template_path, const std::wstring& output_path);
  ~ResourceWriter();
  ResourceWriter(const ResourceWriter&) = delete;
  ResourceWriter& operator=(const ResourceWriter&) = delete;

  void Add(const std::wstring& type, const std::wstring& name, const ByteBuffer& data);
  // Writes the resources and moves the result to the output path; returns its size.
  uint32_t Commit();

 private:
  std::wstring output_path_;
  std::wstring temporary_path_;
  HANDLE update_ = nullptr;
  bool committed_ = false;
};

// Whether |name| (any letter case) is one of the CUSTOM resources a pack writes itself.
bool IsPackedCustomName(const std::wstring& name);

// Throws "Invalid template '<path>': not a PE executable" unless the bytes are one.
void CheckPortableExecutable(const ByteBuffer& data, const std::wstring& path);

}  // namespace pack
