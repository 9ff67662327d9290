// The `embedfile` and `embedfolder` entries of a component: what was packed into the
// executable's cabinets for it. Kept as read; nothing at run time reads them after
// loading (extraction works from the cabinet list).
#pragma once

#include <string>

class TiXmlElement;

class EmbedFile {
 public:
  virtual ~EmbedFile() = default;
  std::wstring sourcefilepath;
  std::wstring targetfilepath;

  // Throws "Expected 'embedfile' node[, got '<name>']"; logs the expanded paths.
  virtual void Load(const TiXmlElement* element);
};

class EmbedFolder {
 public:
  virtual ~EmbedFolder() = default;
  std::wstring sourcefolderpath;
  std::wstring targetfolderpath;

  // Throws "Expected 'embedfolder' node[, got '<name>']"; logs the expanded paths.
  virtual void Load(const TiXmlElement* element);
};
