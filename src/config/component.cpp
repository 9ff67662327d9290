#include "config/component.h"

#include <tinyxml.h>

#include <chrono>
#include <thread>

#include "config/download_dialog.h"
#include "config/embed_file.h"
#include "config/installed_check.h"
#include "config/installed_check_operator.h"
#include "config/os_filter.h"
#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/os_info.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

Component::Component(ComponentType component_type) : type(component_type) {}

Component::~Component() = default;

// Work that has already ended returns without a sleep, and there is no time limit. This base
// version does not look at the exit code, so a type whose failure shows there has to override it
// and throw. With an interval of 1000 the end is noticed up to about a second late.
void Component::Wait(uint32_t poll_milliseconds) {
  while (IsExecuting()) std::this_thread::sleep_for(std::chrono::milliseconds(poll_milliseconds));
}

bool Component::IsRebootRequired() const { return mustreboot; }

bool Component::IsInstalled() const {
  // Without this line the loop would have nothing to fail on, and a component with no checks would
  // count as installed.
  if (installedchecks.empty()) return false;
  bool installed = true;
  // Every check runs, even after one failed: each writes its own log lines.
  for (const shared_any<InstalledCheck>& check : installedchecks) {
    if (!check->IsInstalled()) installed = false;
  }
  return installed;
}

void Component::Load(const TiXmlElement* element) {
  // Read in this order: a failure is placed at the last attribute read (document_reads.h).
  static constexpr AttributeRead kReads[] = {
      {"id", &Component::id},
      {"display_name", &Component::display_name},
      {"uninstall_display_name", &Component::uninstall_display_name},
      {"status_installed", &Component::status_installed},
      {"status_notinstalled", &Component::status_notinstalled},
      {"os_filter", &Component::os_filter},
      {"os_filter_min", &Component::os_filter_min, kOsCodeRead},
      {"os_filter_max", &Component::os_filter_max, kOsCodeRead},
      {"os_filter_lcid", &Component::os_filter_lcid},
      {"installcompletemessage", &Component::installcompletemessage},
      {"uninstallcompletemessage", &Component::uninstallcompletemessage},
      {"mustreboot", &Component::mustreboot, false},
      {"reboot_required", &Component::reboot_required},
      {"must_reboot_required", &Component::must_reboot_required, false},
      {"allow_continue_on_error", &Component::allow_continue_on_error, true},
      {"default_continue_on_error", &Component::default_continue_on_error, false},
      {"failed_exec_command_continue", &Component::failed_exec_command_continue},
      {"required_install", &Component::required_install, true},
      {"required_uninstall", &Component::required_uninstall, true},
      {"selected_install", &Component::selected_install, true},
      {"selected_uninstall", &Component::selected_uninstall, true},
      {"processor_architecture_filter", &Component::processor_architecture_filter},
      {"supports_install", &Component::supports_install, true},
      {"supports_uninstall", &Component::supports_uninstall, false},
      {"show_progress_dialog", &Component::show_progress_dialog, true},
      {"show_cab_dialog", &Component::show_cab_dialog, true},
  };
  ReadAttributes(element, *this, kReads);
  // The display name stands in for a missing id.
  if (id.empty()) id = display_name;

  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::wstring name = XmlName(child);
    if (shared_any<InstalledCheck> check = LoadInstalledCheck(child)) {
      installedchecks.push_back(check);
    } else if (name == L"embedfile") {
      shared_any<EmbedFile> file = MakeShared<EmbedFile>();
      file->Load(child);
      embedfiles.push_back(file);
    } else if (name == L"embedfolder") {
      shared_any<EmbedFolder> folder = MakeShared<EmbedFolder>();
      folder->Load(child);
      embedfolders.push_back(folder);
    } else if (name == L"downloaddialog") {
      // A later download dialog replaces an earlier one.
      shared_any<DownloadDialog> dialog = MakeShared<DownloadDialog>(ExpandedId());
      dialog->Load(child);
      downloaddialog = dialog;
    } else {
      ThrowError({"Unexpected node '", name, "'"});
    }
  }
  LogLine({"Loaded ", ToString(0)});
}

bool Component::IsSupported(uint32_t lcid) const {
  if (!MatchLcidFilter(lcid, ExpandAllVariables(os_filter_lcid))) return false;
  if (!MatchProcessorArchitectureFilter(ExpandAllVariables(processor_architecture_filter),
                                        GetProcessorArchitecture())) {
    return false;
  }
  return MatchOsFilterRange(ExpandAllVariables(os_filter), os_filter_min, GetOperatingSystem(), os_filter_max);
}

std::wstring Component::ToString(int indent) const {
  // A negative indent counts as 0; converted to the string's unsigned length it would become a
  // huge number.
  std::wstring text(indent > 0 ? indent : 0, L' ');
  text.append(ExpandedId()).append(L", display_name='").append(GetDisplayName()).append(L"'");
  const std::wstring lang = ExpandAllVariables(os_filter_lcid);
  // Filters that are not set are left out, so id "a", name "A" and the single filter lcid "1033"
  // give "a, display_name='A', lang=1033".
  if (!lang.empty()) text.append(L", lang=").append(lang);
  const std::wstring pa = ExpandAllVariables(processor_architecture_filter);
  if (!pa.empty()) text.append(L", pa=").append(pa);
  const std::wstring os = ExpandAllVariables(os_filter);
  if (!os.empty()) text.append(L", os=").append(os);
  if (os_filter_min != kOsNotSet) text.append(L", os_filter_min=").append(OsDescription(os_filter_min));
  if (os_filter_max != kOsNotSet) text.append(L", os_filter_max=").append(OsDescription(os_filter_max));
  return text;
}

std::wstring Component::GetDisplayName() const {
  const InstallSequence sequence = Session().sequence;
  switch (sequence) {
    case SequenceInstall:
      return ExpandAllVariables(display_name);
    case SequenceUninstall:
      return ExpandAllVariables(uninstall_display_name.empty() ? display_name : uninstall_display_name);
    default:
      ThrowUnsupportedSequence(sequence);
  }
}

std::wstring Component::GetAdditionalArgs() const {
  const std::map<std::wstring, std::wstring>& component_args = Session().component_args;
  const std::wstring expanded_id = ExpandedId();
  // The general key comes first, so arguments meant for one component stand after those meant for
  // all. In an uninstall session, id "App" with uninstall name "Remove App" looks up "*", "App"
  // and "Remove App".
  std::vector<std::wstring> keys{L"*", expanded_id};
  // A component without an id of its own is named by its display name: that key is
  // looked up once, so its argument is not given twice.
  const std::wstring display = GetDisplayName();
  if (display != expanded_id) keys.push_back(display);
  std::wstring result;
  for (const std::wstring& key : keys) {
    auto found = component_args.find(key);
    if (found == component_args.end()) continue;
    // Each argument brings its own leading space: "/q" for "*" and "/x" for the id give " /q /x",
    // ready to follow a command.
    result.append(L" ").append(found->second);
    LogLine({"-- Additional component '", expanded_id, "' argument (", key, "): ", found->second});
  }
  if (!result.empty()) LogLine({"-- Additional component '", expanded_id, "' arguments: ", result});
  return result;
}

std::wstring Component::ExpandedId() const { return ExpandAllVariables(id); }

std::wstring Component::LogName() const { return Concat({"'", ExpandedId(), "' (", GetDisplayName(), ")"}); }
