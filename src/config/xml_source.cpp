#include "config/xml_source.h"

#include <windows.h>

#include <tinyxml.h>

#include <cstring>

#include "platform/error.h"
#include "platform/text.h"

namespace {

bool Starts(const char* p, const char* prefix) { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; }

// Past the first |marker| at or after p, or at the terminating zero.
const char* SkipPast(const char* p, const char* marker) {
  const char* found = std::strstr(p, marker);
  return found ? found + std::strlen(marker) : p + std::strlen(p);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The parser takes "<" followed by a letter, an underscore or any byte above 126 for an element.
bool StartsElement(const char* p) {
  const unsigned char c = static_cast<unsigned char>(p[1]);
  return c == '_' || c >= 127 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Past the start tag that begins at p ("<name ...>" or "<name .../>"); |empty| tells which.
// A quote opens a value only right after "=", as in the parser; a quoted value may hold ">".
const char* SkipStartTag(const char* p, bool& empty) {
  bool after_equals = false;
  for (++p; *p; ++p) {
    const char c = *p;
    if (c == '>') {
      empty = false;
      return p + 1;
    }
    if (c == '/' && p[1] == '>') {
      empty = true;
      return p + 2;
    }
    if ((c == '"' || c == '\'') && after_equals) {
      const char quote[] = {c, 0};
      // The loop's own ++p follows, hence the step back by one. After an unclosed quote this lands
      // on the last character, and the loop then meets the terminating zero. In <a b=">"> the
      // first ">" is passed over as part of the value.
      p = SkipPast(p + 1, quote) - 1;
      after_equals = false;
    } else if (c == '=') {
      // Spaces leave the flag alone, so the quote in b = "x" still opens a value.
      after_equals = true;
    } else if (!IsSpace(c)) {
      after_equals = false;
    }
  }
  empty = false;
  return p;
}

std::wstring NestingText() { return Concat({"Elements nested deeper than ", NumberText(kMaxXmlNesting), " levels"}); }

// The parser's 1-based row and column of |at|: line ends of any kind, tab stops of four,
// one column per UTF-8 character.
XmlSourceProblem At(const char* text, const char* at, const std::wstring& description) {
  XmlSourceProblem problem{description, 1, 1};
  int column = 0;
  for (const char* p = text; p < at; ++p) {
    const char c = *p;
    if (c == '\r' || c == '\n') {
      // Two different line-end characters in a row, such as CR LF, make one row; LF LF makes two.
      if ((p[1] == '\r' || p[1] == '\n') && p[1] != c && p + 1 < at) ++p;
      ++problem.row;
      column = 0;
    } else if (c == '\t') {
      // Moves to the next multiple of four: with 5 columns passed, (5 / 4 + 1) * 4 gives 8, and
      // the next character is reported in column 9.
      column = (column / 4 + 1) * 4;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column;
    }
  }
  problem.column = column + 1;
  return problem;
}

}  // namespace

XmlSourceProblem ConvertToUtf8(ByteBuffer& bytes) {
  const size_t size = bytes.empty() ? 0 : bytes.size() - 1;
  const bool little = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  const bool big = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
  if (!little && !big) {
    // "<" and "?" of a declaration, or the first characters, with a zero byte beside each.
    if (size >= 2 && (bytes[0] == 0) != (bytes[1] == 0)) {
      return {Concat(
          {"UTF-16 text (", bytes[1] == 0 ? L"little" : L"big",
           "-endian) without a byte-order mark; save the document as UTF-8, or as UTF-16 with a byte-order mark"})};
    }
    return {};
  }
  if (size % 2 != 0) return {Concat({"UTF-16 text with an odd number of bytes (", NumberText(size), ")"})};
  std::wstring wide;
  wide.reserve(size / 2);
  for (size_t i = 2; i < size; i += 2) {
    const unsigned first = bytes[i];
    const unsigned second = bytes[i + 1];
    wide.push_back(static_cast<wchar_t>(little ? (second << 8) | first : (first << 8) | second));
  }
  std::string utf8 = "\xEF\xBB\xBF";
  if (!wide.empty()) {
    const int length = static_cast<int>(wide.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {L"UTF-16 text that is not valid (a surrogate without its pair)"};
    utf8.resize(3 + static_cast<size_t>(needed));
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, &utf8[3], needed, nullptr, nullptr);
  }
  bytes.assign(utf8.begin(), utf8.end());
  bytes.push_back(0);
  return {};
}

XmlSourceProblem FindTooDeepNesting(const char* text) {
  int depth = 0;
  const char* p = text;
  while (*p) {
    if (*p != '<') {
      ++p;
    } else if (p[1] == '/') {
      if (depth > 0) --depth;
      p = SkipPast(p, ">");
    } else if (Starts(p, "<!--")) {
      p = SkipPast(p + 4, "-->");
    } else if (Starts(p, "<![CDATA[")) {
      p = SkipPast(p + 9, "]]>");
    } else if (!StartsElement(p)) {
      p = SkipPast(p, ">");
    } else {
      if (++depth > kMaxXmlNesting) {
        return At(text, p, NestingText());
      }
      bool empty = false;
      p = SkipStartTag(p, empty);
      if (empty) --depth;
    }
  }
  return {};
}

std::wstring DescribeXmlProblem(const XmlSourceProblem& problem) {
  if (problem.row > 0) {
    return Concat({problem.description, " at ", NumberText(problem.row), ":", NumberText(problem.column)});
  }
  return Concat({problem.description, problem.from_parser ? L" (position unknown)" : L""});
}

// Climbs from the element to the root and counts only elements, so the document node adds no
// level. A null element gives depth 0 and passes.
void ExpectNestingWithinLimit(const TiXmlElement* element) {
  int depth = 0;
  for (const TiXmlNode* node = element; node != nullptr; node = node->Parent()) {
    if (node->ToElement() != nullptr) ++depth;
  }
  if (depth > kMaxXmlNesting) ThrowError(DescribeXmlProblem({NestingText(), element->Row(), element->Column()}));
}
