// The configuration document: its root `configurations` with the document-wide
// settings, the `schema` and `fileattributes` elements, and the configurations in
// document order. A ConfigFile reads and parses the document from a file or from a
// resource and keeps the parsed tree for as long as it lives. Every failure throws one
// message; a failure in the middle of a load leaves what was read so far in place and
// the caller abandons the document.
#pragma once

#include <windows.h>

#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "platform/files.h"
#include "platform/os_info.h"
#include "platform/shared_any.h"
#include "platform/ui_level.h"
#include "session/session.h"

class Schema {
 public:
  virtual ~Schema() = default;
  // Stores `version` and `generator` as read (absent ones as empty text) and logs them.
  virtual void Load(const TiXmlElement* element);

  std::wstring version = L"1";
  std::wstring generator = L"Corvane Draftloom";
};

class FileAttribute {
 public:
  virtual ~FileAttribute() = default;
  // Stores `name` and `value` as read and logs their expanded values.
  virtual void Load(const TiXmlElement* element);

  std::wstring name;
  std::wstring value;
};

// The `fileattribute` entries by expanded name; a later entry of a name replaces the
// earlier one, and a later `fileattributes` element adds to the same map.
class FileAttributes {
 public:
  virtual ~FileAttributes() = default;
  virtual void Load(const TiXmlElement* element);

  std::map<std::wstring, shared_any<FileAttribute>> attributes;
};

class Configurations : public AttributeModel {
 public:
  virtual ~Configurations() = default;
  // The root element (nullptr when the document has none): its attributes, then its
  // children in document order.
  virtual void Load(const TiXmlElement* element);
  // Each configuration's listing at indent 0, in document order.
  virtual std::wstring ToString() const;

  // The configurations that fit the machine for the LCID (0: that of lcid_type): in
  // document order for the install sequence, reversed for the uninstall sequence.
  std::vector<shared_any<Configuration>> GetSupportedConfigurations(uint32_t lcid, InstallSequence sequence) const;
  // Whether any configuration fits the machine for the LCID; logs nothing.
  bool HasSupportedConfiguration(uint32_t lcid) const;

  std::vector<shared_any<Configuration>> configurations;
  InstallUILevel ui_level = InstallUILevelNotSet;
  LcidType lcid_type = kLcidUser;
  std::wstring fileversion;
  std::wstring productversion;
  Schema schema;
  FileAttributes fileattributes;
  bool log_enabled = false;
  std::wstring log_file;
  bool show_language_selector = false;
  std::wstring language_selector_title;
  std::wstring language_selector_ok;
  std::wstring language_selector_cancel;
  std::wstring configuration_no_match_message;
};

class ConfigFile : public Configurations {
 public:
  // Reads, parses and loads the file; an empty file throws
  // "Error loading file: <path>, file is empty".
  void LoadFile(const std::wstring& path);
  // Reads, parses and loads the resource |name| of |type| in |module| (nullptr: the
  // executable).
  void LoadResource(const std::wstring& type, const std::wstring& name, HMODULE module);

  // The path given to LoadFile, or "Resource: <name>" after LoadResource.
  std::wstring file_name;

  // The parsed document the objects were loaded from.
  const TiXmlDocument& document() const { return document_; }

 private:
  // Parses the zero-terminated buffer (UTF-16 with a byte-order mark is read as its
  // UTF-8 text). A malformed document, one nested deeper than kMaxXmlNesting and UTF-16
  // without a mark throw |error_prefix| + the description + " at <row>:<column>"
  // (1-based); a parser error without a place ends in " (position unknown)".
  void Parse(ByteBuffer buffer, const std::wstring& error_prefix);

  TiXmlDocument document_;
};
