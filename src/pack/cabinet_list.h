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

namespace pack {

struct PackedSet {
  CabinetSetPlan plan;
  std::vector<BuiltCabinet> cabinets;
};

std::wstring CabinetListText(const std::vector<PackedSet>& sets);
// UTF-16LE bytes without a terminator.
ByteBuffer WideBytes(const std::wstring& text);

}  // namespace pack
