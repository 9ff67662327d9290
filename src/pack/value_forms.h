// The values of a document that have a fixed form (names of an enumeration, booleans,
// numbers, GUIDs, positions, filters, return-code lists, button names), checked before
// the bootstrapper meets them. The loader reads many of them only when a run needs
// them (a comparison when its check is evaluated, a filter when its configuration is
// chosen), so a misspelt one passes a load and fails on a customer's machine.
//
// Guarantees:
// - A value is checked where the loader reads it (ElementReads of a load of the whole
//   document), so an attribute that is not read is left to the unread report.
// - Each form is judged by the loader's own parser where one exists (ParseBool,
//   ParseInt, the filter matchers, GuidFromString, RootKeyFromName, CompareVersions,
//   the default button and the response file format); the message is that parser's.
// - A value that the loader expands and that holds a variable reference ("%", "#",
//   "@[" or "[") is left to run time; one the loader takes as written is always checked.
#pragma once

#include <string>
#include <vector>

class TiXmlDocument;

namespace pack {

struct ValueProblem {
  int row = 0;  // of the attribute, 1-based
  int column = 0;
  std::wstring attribute;
  std::wstring owner;    // <installedcheck type="check_product">
  std::wstring message;  // what the bootstrapper would say: "Invalid comparison: version_gte"
};

// In document order.
std::vector<ValueProblem> FindValueProblems(const TiXmlDocument& document);

}  // namespace pack
