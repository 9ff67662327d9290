// Which files go into which cabinet set: the `embedfile` and `embedfolder` entries of
// every component of the document's install configurations, and the configuration's
// own entries given to the tool. Sets are keyed the way extraction looks them up (the
// component key of the expanded id; empty for the configuration), so components whose
// ids give the same key share one set, and a component with an empty key shares the
// configuration's.
//
// Guarantees (each failure throws a message that names the entry and the cause):
// - Every source exists: a missing file or folder fails before anything is built.
// - Sources and targets are expanded as the log of the loaded entry shows them; a
//   relative source is taken from the base folder.
// - A target is a relative path inside the cabinet: "/" becomes "\", "." parts are
//   dropped, and a name the extraction refuses (Cabinet::UnsafeNameReason: a root, a
//   drive, a part of dots, a device, a refused character) is refused here.
// - No two files of one set have targets that name one file on Windows (letter case,
//   trailing dots and blanks do not count); the same file (by its identity) under the
//   same target (one component in several configurations) is packed once.
// - Files of a folder are taken recursively in name order (ordinal, letter case
//   ignored), whatever order the file system lists them in. A link in a folder (a
//   symbolic link or junction) is refused with its path unless |follow_links|; then it
//   is packed as what it leads to, and a link to a folder that contains it is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pack/cabinet_builder.h"
#include "platform/shared_any.h"

class ConfigFile;
class EmbedFile;
class EmbedFolder;

namespace pack {

struct CabinetSetPlan {
  std::wstring owner;  // the first owner's expanded id; empty for the configuration
  std::wstring key;    // the component key; empty for the configuration
  std::vector<CabinetInput> files;
  std::vector<uint32_t> sizes;  // of each file, in the order of |files|
};

// The configuration's own entries, relative sources taken from |entries_base|.
struct OwnEntries {
  std::vector<shared_any<EmbedFile>> files;
  std::vector<shared_any<EmbedFolder>> folders;
  std::wstring base;
};

// Sets with at least one file, the configuration's first, then in document order.
std::vector<CabinetSetPlan> PlanCabinets(const ConfigFile& document, const std::wstring& document_folder,
                                         const OwnEntries& own, bool follow_links);

// The source of an entry, expanded and taken from |base| unless absolute; throws
// "Missing sourcefilepath in an embedfile of <owner>" or "Source file not found: <path>
// (embedfile of <owner>)", and the same for a folder.
std::wstring EmbedFileSource(const EmbedFile& entry, const std::wstring& base, const std::wstring& owner);
std::wstring EmbedFolderSource(const EmbedFolder& entry, const std::wstring& base, const std::wstring& owner);

// "SETUP_" + (key + "_" when there is a key) + n + ".CAB", as extraction looks it up.
std::wstring CabinetName(const std::wstring& key, unsigned n);

}  // namespace pack
