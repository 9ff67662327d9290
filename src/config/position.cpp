#include "config/position.h"

#include <cwchar>
#include <vector>

#include "platform/text.h"

namespace {

// wcstol's lenient reading; the document format has always accepted "400,500" as 400.
int32_t LenientNumber(const std::wstring& text) { return static_cast<int32_t>(std::wcstol(text.c_str(), nullptr, 10)); }

}  // namespace

std::wstring Position::ToString() const {
  return Concat({"left=", NumberText(left), ", top=", NumberText(top), ", width=", NumberText(width),
                 ", height=", NumberText(height)});
}

Position ParsePosition(const std::wstring& text) {
  Position position;
  // At most four pieces: a fourth piece keeps any further commas.
  const std::vector<std::wstring> pieces = Split(text, L",", 4);
  if (pieces.size() != 4) return position;
  position.left = LenientNumber(pieces[0]);
  position.top = LenientNumber(pieces[1]);
  position.width = LenientNumber(pieces[2]);
  position.height = LenientNumber(pieces[3]);
  return position;
}
