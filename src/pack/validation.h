// corvane-pack's check of a document against the loader's own rules: every attribute and
// element the bootstrapper would pass over without a word, one line each in the form
// compilers use, "<file>(<row>,<column>): warning: ...", so that editors jump to it.
#pragma once

#include <string>
#include <vector>

class ConfigFile;

namespace pack {

// The lines for the loaded document (its file name is the path given to LoadFile);
// "error:" instead of "warning:" when |strict|. Empty when the loader reads everything.
std::vector<std::wstring> UnreadReport(const ConfigFile& document, bool strict);

}  // namespace pack
