// The one way the tests load a model object from a small XML document, as its parent
// element would: parse the text, make the object for the root element, load it.
#pragma once

#include <tinyxml.h>

#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/shared_any.h"
#include "platform/text.h"

// Parses |xml| (UTF-8 with TIXML_ENCODING_UTF8, else as TinyXML detects it) and returns
// the object |make| makes for the root element, loaded from it; a document that does not
// parse throws "Bad test document: " and TinyXML's text. |make| may throw what the
// factories throw.
template <typename T, typename Make>
shared_any<T> LoadElement(const std::string& xml, Make make, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING) {
  TiXmlDocument document;
  document.Parse(xml.c_str(), nullptr, encoding);
  if (document.Error()) ThrowError(L"Bad test document: " + AnsiToWide(document.ErrorDesc()));
  const TiXmlElement* root = document.RootElement();
  shared_any<T> object = make(root);
  object->Load(root);
  return object;
}

// The same for a class made with its default constructor.
template <typename T>
shared_any<T> LoadElement(const std::string& xml, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING) {
  return LoadElement<T>(
      xml, [](const TiXmlElement*) { return std::make_shared<T>(); }, encoding);
}
