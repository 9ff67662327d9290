/*
 * Builds the result in one left-to-right pass over the format, so a "%s" or "%%" inside the
 * inserted value is copied and never expanded.
 */
#include "ui/text_template.h"

std::wstring FillTemplate(const std::wstring& format, const std::wstring& value) {
  std::wstring text;
  bool filled = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size()) {
      if (format[i + 1] == L'%') {
        text += L'%';
        ++i;
        continue;
      }
      if (format[i + 1] == L's' && !filled) {
        text += value;
        filled = true;
        ++i;
        continue;
      }
    }
    text += format[i];
  }
  return text;
}
