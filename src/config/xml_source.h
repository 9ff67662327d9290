// What the XML parser is handed. TinyXML reads UTF-8 (or a legacy 8-bit code page) and
// parses nested elements by recursion, so a document is first brought to UTF-8 and its
// element nesting measured: a UTF-16 document would otherwise read as empty, and one
// nested some thousands of levels deep would overflow the stack inside the parser.
#pragma once

#include <string>

#include "platform/files.h"

// Deeper than any real document (a configuration nests about eight levels), far below
// what the parser's recursion can take on the main thread's stack.
constexpr int kMaxXmlNesting = 256;

class TiXmlElement;

// A reason the document cannot be read; description is empty when there is none. row
// and column are 1-based, 0 when the reason has no place in the text.
struct XmlSourceProblem {
  std::wstring description;
  int row = 0;
  int column = 0;
  // A parser error; one without a place says so.
  bool from_parser = false;
};

// The description + " at <row>:<column>", or + " (position unknown)" for a parser error
// without a place.
std::wstring DescribeXmlProblem(const XmlSourceProblem& problem);

// |bytes| is the document followed by one zero byte. A UTF-16 document with a byte-order
// mark (either order) is replaced by its UTF-8 text behind a UTF-8 mark, so the parser
// reads it as UTF-8 whatever its declaration says. Gives the problem for UTF-16 text
// without a mark, an odd number of UTF-16 bytes or invalid UTF-16.
XmlSourceProblem ConvertToUtf8(ByteBuffer& bytes);

// The first element of the zero-terminated |text| that lies deeper than kMaxXmlNesting,
// found by a scan that follows the parser's reading of tags, comments, CDATA sections
// and quoted attribute values (it never counts fewer levels than the parser would reach).
XmlSourceProblem FindTooDeepNesting(const char* text);

// For loaders that recurse over their own children (installed check operators): throws
// "Elements nested deeper than 256 levels" with the element's place when |element| lies
// deeper than kMaxXmlNesting in its tree, whoever built the tree.
void ExpectNestingWithinLimit(const TiXmlElement* element);
