// The text of the "RES_CAB_LIST" resource, which the list-only mode shows unchanged:
//   "Total CAB size: <size of all cabinets>"
//   then for each set an empty line, "<owner> CAB size: <size of its cabinets>" with
//   "*" as the owner of the configuration's set, and one line " <target> - <size>"
//   for each of its files.
// Lines end in CR LF (the last one too); sizes are FormatBytes texts.
#pragma once

#include <string>
#include <vector>

#include "pack/cabinet_builder.h"
#include "pack/cabinet_plan.h"
#include "platform/files.h"
#include "transfer/cabinet_digests.h"

namespace pack {

struct PackedSet {
  CabinetSetPlan plan;
  BuiltSet built;
};

std::wstring CabinetListText(const std::vector<PackedSet>& sets);
// The SHA-256 record of the sets' files, each under its set's first cabinet.
std::vector<CabinetDigest> CabinetDigestsOf(const std::vector<PackedSet>& sets);
// UTF-16LE bytes without a terminator.
ByteBuffer WideBytes(const std::wstring& text);

}  // namespace pack
