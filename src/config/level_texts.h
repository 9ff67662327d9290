// A text of the document with its variants for the silent and basic UI levels (the
// attributes NAME, NAME_silent and NAME_basic): commands and parameters, which the run
// takes in the variant of its level.
#pragma once

#include <string>

class TiXmlElement;

struct LevelTexts {
  std::wstring full;
  std::wstring silent;
  std::wstring basic;

  // The three attributes as read, named by literals (the loader's reads are recorded by
  // name, see xml_element.h).
  void Load(const TiXmlElement* element, const char* full_name, const char* silent_name, const char* basic_name);
  // ExpandForUILevel of the three (variables.h): every variant expanded, the level's chosen.
  std::wstring Expand() const;
  bool empty() const { return full.empty() && silent.empty() && basic.empty(); }
};
