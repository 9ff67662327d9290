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

void Component::Wait(uint32_t poll_milliseconds) {
  while (IsExecuting()) std::this_thread::sleep_for(std::chrono::milliseconds(poll_milliseconds));
}

bool Component::IsRebootRequired() const { return mustreboot; }

bool Component::IsInstalled() const {
  if (installedchecks.empty()) return false;
  bool installed = true;
  // Every check runs, even after one failed: each writes its own log lines.
  for (const shared_any<InstalledCheck>& check : installedchecks) {
    if (!check->IsInstalled()) installed = false;
  }
  return installed;
}

void Component::Load(const TiXmlElement* element) {
  ReadAttribute(element, "id", id);
  ReadAttribute(element, "display_name", display_name);
  ReadAttribute(element, "uninstall_display_name", uninstall_display_name);
  if (id.empty()) id = display_name;
  ReadAttribute(element, "status_installed", status_installed);
  ReadAttribute(element, "status_notinstalled", status_notinstalled);
  ReadAttribute(element, "os_filter", os_filter);
  os_filter_min = ExpandedOsCode(element, "os_filter_min");
  os_filter_max = ExpandedOsCode(element, "os_filter_max");
  ReadAttribute(element, "os_filter_lcid", os_filter_lcid);
  ReadAttribute(element, "installcompletemessage", installcompletemessage);
  ReadAttribute(element, "uninstallcompletemessage", uninstallcompletemessage);
  mustreboot = ExpandedBool(element, "mustreboot", false);
  ReadAttribute(element, "reboot_required", reboot_required);
  must_reboot_required = ExpandedBool(element, "must_reboot_required", false);
  allow_continue_on_error = ExpandedBool(element, "allow_continue_on_error", true);
  default_continue_on_error = ExpandedBool(element, "default_continue_on_error", false);
  ReadAttribute(element, "failed_exec_command_continue", failed_exec_command_continue);
  required_install = ExpandedBool(element, "required_install", true);
  required_uninstall = ExpandedBool(element, "required_uninstall", true);
  selected_install = ExpandedBool(element, "selected_install", true);
  selected_uninstall = ExpandedBool(element, "selected_uninstall", true);
  ReadAttribute(element, "processor_architecture_filter", processor_architecture_filter);
  supports_install = ExpandedBool(element, "supports_install", true);
  supports_uninstall = ExpandedBool(element, "supports_uninstall", false);
  show_progress_dialog = ExpandedBool(element, "show_progress_dialog", true);
  show_cab_dialog = ExpandedBool(element, "show_cab_dialog", true);

  for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
    const std::wstring name = XmlName(child);
    if (shared_any<InstalledCheck> check = LoadInstalledCheck(child)) {
      installedchecks.push_back(check);
    } else if (name == L"embedfile") {
      shared_any<EmbedFile> file = std::make_shared<EmbedFile>();
      file->Load(child);
      embedfiles.push_back(file);
    } else if (name == L"embedfolder") {
      shared_any<EmbedFolder> folder = std::make_shared<EmbedFolder>();
      folder->Load(child);
      embedfolders.push_back(folder);
    } else if (name == L"downloaddialog") {
      // A later download dialog replaces an earlier one.
      shared_any<DownloadDialog> dialog = std::make_shared<DownloadDialog>(ExpandedId());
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
  std::wstring text(indent > 0 ? indent : 0, L' ');
  text.append(ExpandedId()).append(L", display_name='").append(GetDisplayName()).append(L"'");
  const std::wstring lang = ExpandAllVariables(os_filter_lcid);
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
  std::vector<std::wstring> keys{L"*", expanded_id};
  // A component without an id of its own is named by its display name: that key is
  // looked up once, so its argument is not given twice.
  const std::wstring display = GetDisplayName();
  if (display != expanded_id) keys.push_back(display);
  std::wstring result;
  for (const std::wstring& key : keys) {
    auto found = component_args.find(key);
    if (found == component_args.end()) continue;
    result.append(L" ").append(found->second);
    LogLine({"-- Additional component '", expanded_id, "' argument (", key, "): ", found->second});
  }
  if (!result.empty()) LogLine({"-- Additional component '", expanded_id, "' arguments: ", result});
  return result;
}

std::wstring Component::ExpandedId() const { return ExpandAllVariables(id); }

std::wstring Component::LogName() const { return Concat({"'", ExpandedId(), "' (", GetDisplayName(), ")"}); }
