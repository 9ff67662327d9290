#include "pack/output_guard.h"

#include "platform/error.h"
#include "platform/file_identity.h"
#include "platform/files.h"

namespace pack {

void RefuseOutputAmongInputs(const std::wstring& output, const std::vector<PackInput>& inputs) {
  FileIdentity written;
  if (!GetFileIdentity(output, written)) return;
  for (const PackInput& input : inputs) {
    FileIdentity read;
    if (GetFileIdentity(input.path, read) && read == written) {
      ThrowError(
          {"The output ", output, " is the same file as ", input.role, " ", input.path, ": choose another /Output"});
    }
  }
}

}  // namespace pack
