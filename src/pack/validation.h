// corvane-pack's check of a document against the loader's own rules: every attribute and
// element the bootstrapper would pass over without a word, and every value with a
// fixed form that it would refuse when it meets it, one line each in the form compilers
// use, "<file>(<row>,<column>): warning: ...", so that editors jump to it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pack/control_resources.h"

class ConfigFile;

namespace pack {

struct DocumentReport {
  std::vector<std::wstring> lines;  // in document order, the unread ones first
  size_t unknown = 0;               // attributes and elements the loader does not read
  size_t invalid = 0;               // values it would refuse
  size_t missing = 0;               // files the document names that are not there
};

// The lines for the loaded document (its file name is the path given to LoadFile);
// "error:" instead of "warning:" when |strict|. No lines when all is well.
DocumentReport CheckDocument(const ConfigFile& document, bool strict);

// /Validate's look at the files the document names, as a pack would find them: each
// embedfile and embedfolder source, relative to |document_folder|.
void CheckEmbeddedSources(const ConfigFile& document, const std::wstring& document_folder, bool strict,
                          DocumentReport& report);
// The license and image controls whose resource a pack cannot give, each at the first
// control that shows it (its license_file or image_file, else its resource_id).
void ReportUnpackedResources(const ConfigFile& document, const std::vector<UnpackedResource>& unpacked, bool strict,
                             DocumentReport& report);
// A file problem without a place: "<file>: warning: <message>".
void ReportFailure(const ConfigFile& document, const std::wstring& message, bool strict, DocumentReport& report);

// One finding in the same form: "<file>(<row>,<column>): warning: <text>".
std::wstring FindingLine(const std::wstring& file, int row, int column, bool strict, const std::wstring& text);

// "2 unknown attribute(s) or element(s) and 1 invalid value(s)": the counts that are not 0.
std::wstring ReportSummary(const DocumentReport& report);

// The loader's refusal of |document| with its place, "<file>(<row>,<column>): <message>",
// after LoadFile of |path| threw |message|.
std::wstring LocatedLoadError(const ConfigFile& document, const std::wstring& path, const std::wstring& message);

}  // namespace pack
