/*
 * Reads the three level variants of a text as written, and leaves expansion and the choice of
 * variant to each Expand call.
 */
#include "config/level_texts.h"

#include "config/xml_element.h"
#include "session/variables.h"

void LevelTexts::Load(const TiXmlElement* element, const char* full_name, const char* silent_name,
                      const char* basic_name) {
  ReadAttribute(element, full_name, full);
  ReadAttribute(element, silent_name, silent);
  ReadAttribute(element, basic_name, basic);
}

std::wstring LevelTexts::Expand() const { return ExpandForUILevel(full, silent, basic); }
