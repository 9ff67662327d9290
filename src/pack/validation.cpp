#include "pack/validation.h"

#include <tinyxml.h>

#include <cstring>
#include <cwchar>

#include "config/config_file.h"
#include "config/document_reads.h"
#include "config/embed_file.h"
#include "pack/cabinet_plan.h"
#include "pack/control_resources.h"
#include "pack/value_forms.h"
#include "platform/error.h"
#include "platform/text.h"
#include "session/variables.h"

namespace pack {

std::wstring FindingLine(const std::wstring& file, int row, int column, bool strict, const std::wstring& text) {
  return Concat(
      {file, "(", NumberText(row), ",", NumberText(column), "): ", strict ? L"error" : L"warning", ": ", text});
}

DocumentReport CheckDocument(const ConfigFile& document, bool strict) {
  DocumentReport report;
  for (const UnreadItem& item : FindUnreadItems(document.document())) {
    std::wstring text =
        Concat({"unknown ", item.is_element ? L"element '" : L"attribute '", item.name, "' in ", item.owner});
    if (!item.suggestion.empty()) text += Concat({", did you mean '", item.suggestion, "'?"});
    report.lines.push_back(FindingLine(document.file_name, item.row, item.column, strict, text));
    ++report.unknown;
  }
  for (const ValueProblem& problem : FindValueProblems(document.document())) {
    report.lines.push_back(
        FindingLine(document.file_name, problem.row, problem.column, strict,
                    Concat({"invalid value of '", problem.attribute, "' in ", problem.owner, ": ", problem.message})));
    ++report.invalid;
  }
  return report;
}

namespace {

// The place of |attribute| on |element|, or of the element when it has none.
void PlaceOf(const TiXmlElement& element, const char* attribute, int& row, int& column) {
  row = element.Row();
  column = element.Column();
  for (const TiXmlAttribute* found = element.FirstAttribute(); found != nullptr; found = found->Next()) {
    if (attribute != nullptr && std::strcmp(found->Name(), attribute) == 0) {
      row = found->Row();
      column = found->Column();
    }
  }
}

// The owner of an embedded entry as the pack's messages name it.
std::wstring EntryOwner(const TiXmlElement& entry) {
  const TiXmlElement* component = entry.Parent() != nullptr ? entry.Parent()->ToElement() : nullptr;
  if (component == nullptr) return L"the document";
  std::wstring id = Utf8ToWide(component->Attribute("id"));
  if (id.empty()) id = Utf8ToWide(component->Attribute("display_name"));
  return Concat({"component '", ExpandAllVariables(id), "'"});
}

}  // namespace

namespace {

void AddFinding(const ConfigFile& document, const TiXmlElement* element, const char* attribute, bool strict,
                const std::wstring& text, DocumentReport& report) {
  int row = 0, column = 0;
  if (element != nullptr) PlaceOf(*element, attribute, row, column);
  report.lines.push_back(element != nullptr
                             ? FindingLine(document.file_name, row, column, strict, text)
                             : Concat({document.file_name, ": ", strict ? L"error" : L"warning", ": ", text}));
  ++report.missing;
}

}  // namespace

void CheckEmbeddedSources(const ConfigFile& document, const std::wstring& document_folder, bool strict,
                          DocumentReport& report) {
  for (const auto& [element, element_reads] : RecordReads(document.document())) {
    if (!element_reads.loaded) continue;
    const std::string name = element->Value();
    try {
      if (name == "embedfile") {
        EmbedFile entry;
        entry.Load(element);
        EmbedFileSource(entry, document_folder, EntryOwner(*element));
      } else if (name == "embedfolder") {
        EmbedFolder entry;
        entry.Load(element);
        EmbedFolderSource(entry, document_folder, EntryOwner(*element));
      }
    } catch (const std::exception& error) {
      AddFinding(document, element, name == "embedfile" ? "sourcefilepath" : "sourcefolderpath", strict,
                 ErrorText(error), report);
    }
  }
}

void ReportUnpackedResources(const ConfigFile& document, const std::vector<UnpackedResource>& unpacked, bool strict,
                             DocumentReport& report) {
  if (unpacked.empty()) return;
  const auto reads = RecordReads(document.document());
  for (const UnpackedResource& resource : unpacked) {
    // The first control that shows it; its file, where it names one, is what is missing.
    const TiXmlElement* control = nullptr;
    for (const auto& [element, element_reads] : reads) {
      if (control == nullptr && element_reads.loaded && std::string(element->Value()) == "control" &&
          _wcsicmp(ExpandAllVariables(Utf8ToWide(element->Attribute("resource_id"))).c_str(), resource.name.c_str()) ==
              0) {
        control = element;
      }
    }
    const char* attribute = "resource_id";
    for (const char* file : {"license_file", "image_file"}) {
      if (control != nullptr && control->Attribute(file) != nullptr) attribute = file;
    }
    AddFinding(document, control, attribute, strict, resource.text, report);
  }
}

void ReportFailure(const ConfigFile& document, const std::wstring& message, bool strict, DocumentReport& report) {
  AddFinding(document, nullptr, nullptr, strict, message, report);
}

std::wstring ReportSummary(const DocumentReport& report) {
  std::vector<std::wstring> parts;
  if (report.unknown != 0) parts.push_back(NumberText(report.unknown) + L" unknown attribute(s) or element(s)");
  if (report.invalid != 0) parts.push_back(NumberText(report.invalid) + L" invalid value(s)");
  if (report.missing != 0) parts.push_back(NumberText(report.missing) + L" missing file(s)");
  return Join(parts, L" and ");
}

std::wstring LocatedLoadError(const ConfigFile& document, const std::wstring& path, const std::wstring& message) {
  const TiXmlDocument& parsed = document.document();
  if (parsed.Error() && parsed.ErrorRow() > 0) {
    return Concat({path, "(", NumberText(parsed.ErrorRow()), ",", NumberText(parsed.ErrorCol()), "): ", message});
  }
  LoadFailure failure;
  if (parsed.RootElement() != nullptr && FindLoadFailure(parsed, failure) && failure.message == message) {
    return Concat({path, "(", NumberText(failure.row), ",", NumberText(failure.column), "): ", message});
  }
  return Concat({path, ": ", message});
}

}  // namespace pack
