// A `configuration` of type "reference": it delegates to a further configuration
// document, named by its `configfile` child and optionally fetched first by its
// `downloaddialog` child. The configuration manager replaces it by the fitting
// configurations of that document.
#pragma once

#include <string>

#include "config/configuration.h"
#include "platform/shared_any.h"

class DownloadDialog;

class ReferenceConfiguration : public Configuration {
 public:
  ReferenceConfiguration() : Configuration(configuration_reference) {}

  // The children first (`configfile`, `downloaddialog`; a later one replaces an earlier
  // one), then the base filter attributes. Throws "Unexpected node '<name>'" for any
  // other child, and the download dialog's and the base's own messages.
  void Load(const TiXmlElement* element) override;
  // "<indent blanks>Reference " + the base text, then a line end and the download
  // dialog's listing at indent + 1 when there is one. No line end follows.
  std::wstring ToString(int indent) const override;

  // The referenced document's path, stored unexpanded.
  std::wstring filename;
  // May be empty: the document is then expected to be in place already.
  shared_any<DownloadDialog> download_dialog;
};
