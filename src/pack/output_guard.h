// The output of a pack must not be one of its inputs: the tool would replace the
// configuration, a payload file or the template with the executable it writes. Files are
// compared by identity (volume and file index), so another spelling of the same path,
// a hard link or a link to it is caught as well.
#pragma once

#include <string>
#include <vector>

namespace pack {

struct PackInput {
  std::wstring path;
  std::wstring role;  // what the file is to the pack, for the message: "the configuration"
};

// Throws "The output <output> is the same file as <role> <path>: choose another /Output"
// for the first input that is the output. An output that does not exist yet is no input.
void RefuseOutputAmongInputs(const std::wstring& output, const std::vector<PackInput>& inputs);

}  // namespace pack
