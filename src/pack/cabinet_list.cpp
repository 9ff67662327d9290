/*
 * Turns packed sets into a readable size list and into digest records for the files in them. Both
 * walk the plan's files by index, so its files and sizes and the built set's sha256 must run in
 * parallel.
 */
#include "pack/cabinet_list.h"

#include <cstring>

#include "platform/text.h"

namespace pack {
namespace {

uint64_t SetSize(const PackedSet& set) {
  uint64_t size = 0;
  for (const BuiltCabinet& cabinet : set.built.cabinets) size += cabinet.size;
  return size;
}

}  // namespace

std::wstring CabinetListText(const std::vector<PackedSet>& sets) {
  uint64_t total = 0;
  for (const PackedSet& set : sets) total += SetSize(set);
  std::wstring text = L"Total CAB size: " + FormatBytes(static_cast<uint32_t>(total)) + L"\r\n";
  for (const PackedSet& set : sets) {
    // A set with an empty key is listed under "*" instead of an owner.
    const std::wstring owner = set.plan.key.empty() ? L"*" : set.plan.owner;
    text += L"\r\n" + owner + L" CAB size: " + FormatBytes(static_cast<uint32_t>(SetSize(set))) + L"\r\n";
    for (size_t i = 0; i < set.plan.files.size(); ++i) {
      text += L" " + set.plan.files[i].target + L" - " + FormatBytes(set.plan.sizes[i]) + L"\r\n";
    }
  }
  return text;
}

std::vector<CabinetDigest> CabinetDigestsOf(const std::vector<PackedSet>& sets) {
  std::vector<CabinetDigest> digests;
  for (const PackedSet& set : sets) {
    for (size_t i = 0; i < set.plan.files.size(); ++i) {
      // Each file is recorded under the first cabinet of its set, even if its data lies in a later
      // one. front() relies on the set holding at least one cabinet.
      digests.push_back(CabinetDigest{set.built.cabinets.front().name, set.plan.files[i].target, set.plan.sizes[i],
                                      set.built.sha256[i]});
    }
  }
  return digests;
}

ByteBuffer WideBytes(const std::wstring& text) {
  // Counts bytes without mark or terminator: two characters give 4 bytes.
  ByteBuffer bytes(text.size() * sizeof(wchar_t));
  if (!bytes.empty()) std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

}  // namespace pack
