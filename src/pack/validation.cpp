/*
 * Turns what FindUnreadItems finds in a loaded document into text, one line per item and in the
 * same order; |strict| changes the severity word, not which items are listed.
 */
#include "pack/validation.h"

#include "config/config_file.h"
#include "config/document_reads.h"
#include "platform/text.h"

namespace pack {

std::vector<std::wstring> UnreadReport(const ConfigFile& document, bool strict) {
  std::vector<std::wstring> lines;
  for (const UnreadItem& item : FindUnreadItems(document.document())) {
    std::wstring line = document.file_name + L"(" + NumberText(item.row) + L"," + NumberText(item.column) +
                        L"): " + (strict ? L"error" : L"warning") + L": unknown " +
                        (item.is_element ? L"element '" : L"attribute '") + item.name + L"' in " + item.owner;
    // An item without a suggestion ends after its owner's name.
    if (!item.suggestion.empty()) line += L", did you mean '" + item.suggestion + L"'?";
    lines.push_back(line);
  }
  return lines;
}

}  // namespace pack
