// The placement of a dialog element as the configuration document writes it:
// "left,top,width,height". A value of 0 means "keep the element's own value", so a
// position that was never set (all four 0) changes nothing where it is applied.
#pragma once

#include <cstdint>
#include <string>

struct Position {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;

  // "left=<l>, top=<t>, width=<w>, height=<h>", the form the log lists positions in.
  std::wstring ToString() const;
};

// Exactly four comma-separated pieces set all four values, each read leniently as a
// base-10 number (leading blanks and a sign accepted, reading stops at the first other
// character, nothing is an error). Any other text, empty included, gives a position
// that is not set. Never throws.
Position ParsePosition(const std::wstring& text);
