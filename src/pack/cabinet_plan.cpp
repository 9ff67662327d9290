#include "pack/cabinet_plan.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "config/component.h"
#include "config/config_file.h"
#include "config/embed_file.h"
#include "config/install_configuration.h"
#include "platform/error.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/text.h"
#include "session/variables.h"
#include "transfer/cabinet.h"
#include "transfer/extract_component.h"

namespace pack {
namespace {

// Where an entry came from, for messages.
std::wstring OwnerText(const std::wstring& owner_id, bool own) {
  return own ? L"the configuration" : L"component '" + owner_id + L"'";
}

// The target as the cabinet stores it; refused with the reason the extraction would give.
std::wstring NormalizeTarget(const std::wstring& target, const std::wstring& owner) {
  // Empty parts are dropped along with "." ones: "a//b/./c/" becomes "a\b\c". A ".." part is kept,
  // so that the check below still sees it.
  std::vector<std::wstring> parts;
  for (const std::wstring& part : Split(ReplaceAll(target, L"/", L"\\"), L"\\")) {
    if (!part.empty() && part != L".") parts.push_back(part);
  }
  const std::wstring normalized = Join(parts, L"\\");
  // The original keeps a leading root or a drive in view; an empty target is the caller's.
  std::wstring reason = target.empty() ? std::wstring() : Cabinet::UnsafeNameReason(target);
  // Dropping parts can bring another part to the front: ".\C:\x" becomes "C:\x". So the result is
  // checked as well as the original. An empty result goes back to the caller: AddFolder takes it
  // as the cabinet's root, Add refuses it for a file.
  if (reason.empty() && !normalized.empty()) reason = Cabinet::UnsafeNameReason(normalized);
  if (!reason.empty()) {
    ThrowError(L"Invalid target path '" + target + L"' in " + owner +
               L": it must be a relative path inside the cabinet, and " + reason);
  }
  return normalized;
}

// How a folder is listed: the files below it, and how links met there are treated.
struct Listing {
  std::wstring folder;  // with its trailing backslash
  bool follow_links = false;
  std::vector<std::wstring> files;  // relative to |folder|
};

// A link (symbolic link, junction) is what FindFirstFile marks as a reparse point, or an
// entry whose final path is not the path it was found under (Wine shows a Linux link to
// a file as a plain file). |parents| are the final paths of the folders listed above
// the entry, its own folder last.
void ListFolder(Listing& listing, const std::wstring& relative, std::vector<std::wstring>& parents) {
  WIN32_FIND_DATAW entry;
  const std::wstring pattern = listing.folder + relative + L"*";
  FindHandle search(FindFirstFileW(pattern.c_str(), &entry));
  if (!search) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return;
    ThrowLastError(L"Error listing folder " + listing.folder + relative);
  }
  std::vector<std::pair<std::wstring, DWORD>> names;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    names.emplace_back(name, entry.dwFileAttributes);
  } while (FindNextFileW(search.get(), &entry));
  // A fixed order whatever the file system lists first: ordinal, letter case ignored.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    const int order = CompareStringOrdinal(a.first.c_str(), -1, b.first.c_str(), -1, TRUE);
    return order != CSTR_EQUAL ? order == CSTR_LESS_THAN : a.first < b.first;
  });
  for (const auto& [name, attributes] : names) {
    const std::wstring path = listing.folder + relative + name;
    const std::wstring final_path = GetFinalPath(path);
    // A drive's root (E:\) is the one folder whose final path ends in a backslash.
    const std::wstring expected = TrimRight(parents.back(), L"\\") + L"\\" + name;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || final_path != expected) {
      if (!listing.follow_links) {
        ThrowError(L"Link in an embedfolder: " + path + L" leads to " + final_path +
                   L"; pack the target itself, or pass /FollowLinks to pack what links lead to");
      }
      for (const std::wstring& parent : parents) {
        if (_wcsicmp(parent.c_str(), final_path.c_str()) == 0) {
          ThrowError(L"Link loop in an embedfolder: " + path + L" leads to " + final_path + L", which contains it");
        }
      }
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      parents.push_back(final_path);
      ListFolder(listing, relative + name + L"\\", parents);
      parents.pop_back();
    } else {
      listing.files.push_back(relative + name);
    }
  }
}

class Planner {
 public:
  explicit Planner(bool follow_links) : follow_links_(follow_links) {}

  void AddFile(const std::wstring& key, const std::wstring& owner_id, bool own, const std::wstring& base,
               const EmbedFile& entry) {
    const std::wstring owner = OwnerText(owner_id, own);
    const std::wstring source = EmbedFileSource(entry, base, owner);
    std::wstring target_text = ExpandAllVariables(entry.targetfilepath);
    if (target_text.empty()) target_text = GetFileNamePart(source);
    Add(key, owner_id, owner, source, NormalizeTarget(target_text, owner));
  }

  void AddFolder(const std::wstring& key, const std::wstring& owner_id, bool own, const std::wstring& base,
                 const EmbedFolder& entry) {
    const std::wstring owner = OwnerText(owner_id, own);
    std::wstring folder = EmbedFolderSource(entry, base, owner);
    if (!EndsWith(folder, L"\\")) folder += L"\\";
    const std::wstring target_folder = NormalizeTarget(ExpandAllVariables(entry.targetfolderpath), owner);
    Listing listing{folder, follow_links_, {}};
    std::vector<std::wstring> parents = {GetFinalPath(folder)};
    ListFolder(listing, std::wstring(), parents);
    for (const std::wstring& file : listing.files) {
      const std::wstring target = target_folder.empty() ? file : target_folder + L"\\" + file;
      Add(key, owner_id, owner, folder + file, NormalizeTarget(target, owner));
    }
  }

  std::vector<CabinetSetPlan> Result() const {
    std::vector<CabinetSetPlan> result;
    // Walking sets_ itself would sort the sets by key. Add enters each key in both containers, so
    // at() finds it.
    for (const std::wstring& key : order_) result.push_back(sets_.at(key));
    return result;
  }

 private:
  void Add(const std::wstring& key, const std::wstring& owner_id, const std::wstring& owner, const std::wstring& source,
           const std::wstring& target) {
    if (target.empty()) ThrowError(L"Empty target path for " + source + L" in " + owner);
    auto set = sets_.find(key);
    if (set == sets_.end()) {
      set = sets_.emplace(key, CabinetSetPlan{owner_id, key, {}, {}}).first;
      order_.push_back(key);
    }
    for (const CabinetInput& existing : set->second.files) {
      if (SameWindowsPath(existing.target, target)) {
        // Language variants of one component name the same file: it is packed once.
        FileIdentity first, second;
        if (existing.target == target && GetFileIdentity(existing.source, first) && GetFileIdentity(source, second) &&
            first == second) {
          return;
        }
        ThrowError(L"Duplicate target path in the cabinets of " + owner + L": '" + existing.target + L"' and '" +
                   target + L"' name one file on Windows, from " + existing.source + L" and " + source);
      }
    }
    set->second.files.push_back(CabinetInput{source, target});
    set->second.sizes.push_back(FileSize(source));
  }

  bool follow_links_;
  std::map<std::wstring, CabinetSetPlan> sets_;
  // The keys of sets_, each once, in the order their first file arrived.
  std::vector<std::wstring> order_;
};

}  // namespace

namespace {

// |raw| expanded and taken from |base|; |kind| is "file" or "folder".
std::wstring ExistingSource(const std::wstring& raw, const wchar_t* kind, bool (*exists)(const std::wstring&),
                            const std::wstring& base, const std::wstring& owner) {
  const std::wstring source_text = ExpandAllVariables(raw);
  if (source_text.empty()) ThrowError({"Missing source", kind, "path in an embed", kind, " of ", owner});
  const std::wstring source = CombinePath(base, source_text);
  if (!exists(source)) ThrowError({"Source ", kind, " not found: ", source, " (embed", kind, " of ", owner, ")"});
  return source;
}

}  // namespace

std::wstring EmbedFileSource(const EmbedFile& entry, const std::wstring& base, const std::wstring& owner) {
  return ExistingSource(entry.sourcefilepath, L"file", FileExists, base, owner);
}

std::wstring EmbedFolderSource(const EmbedFolder& entry, const std::wstring& base, const std::wstring& owner) {
  return ExistingSource(entry.sourcefolderpath, L"folder", DirectoryExists, base, owner);
}

std::vector<CabinetSetPlan> PlanCabinets(const ConfigFile& document, const std::wstring& document_folder,
                                         const OwnEntries& own, bool follow_links) {
  Planner planner(follow_links);
  for (const auto& file : own.files) planner.AddFile(std::wstring(), std::wstring(), true, own.base, *file);
  for (const auto& folder : own.folders) planner.AddFolder(std::wstring(), std::wstring(), true, own.base, *folder);
  for (const auto& configuration : document.configurations) {
    if (configuration->type != configuration_install) continue;
    const auto& install = static_cast<const InstallConfiguration&>(*configuration);
    for (const auto& component : install.components) {
      const std::wstring id = ExpandAllVariables(component->id);
      const std::wstring key = MakeComponentKey(id);
      for (const auto& file : component->embedfiles) planner.AddFile(key, id, false, document_folder, *file);
      for (const auto& folder : component->embedfolders) planner.AddFolder(key, id, false, document_folder, *folder);
    }
  }
  return planner.Result();
}

std::wstring CabinetName(const std::wstring& key, unsigned n) {
  // The key of a key is itself, so the extraction side's own naming serves.
  return ExtractCabProcessor(nullptr, key).GetCabName(n);
}

}  // namespace pack
