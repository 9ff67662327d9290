#include "config/install_configuration.h"

#include <tinyxml.h>

#include "config/component_factory.h"
#include "config/control_factory.h"
#include "config/xml_element.h"
#include "platform/error.h"
#include "platform/os_info.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

void InstallConfiguration::Load(const TiXmlElement* element) {
  ExpectNode(element, L"configuration");
  Configuration::Load(element);

  ReadAttribute(element, "cab_path", cab_path);
  Session().cab_path = ExpandAllVariables(cab_path);
  cab_path_autodelete = ExpandedBool(element, "cab_path_autodelete", true);

  dialog_position = ParsePosition(XmlAttribute(element, "dialog_position"));
  dialog_components_list_position = ParsePosition(XmlAttribute(element, "dialog_components_list_position"));
  dialog_message_position = ParsePosition(XmlAttribute(element, "dialog_message_position"));
  dialog_bitmap_position = ParsePosition(XmlAttribute(element, "dialog_bitmap_position"));
  dialog_otherinfo_link_position = ParsePosition(XmlAttribute(element, "dialog_otherinfo_link_position"));
  dialog_osinfo_position = ParsePosition(XmlAttribute(element, "dialog_osinfo_position"));
  dialog_install_button_position = ParsePosition(XmlAttribute(element, "dialog_install_button_position"));
  dialog_cancel_button_position = ParsePosition(XmlAttribute(element, "dialog_cancel_button_position"));
  dialog_skip_button_position = ParsePosition(XmlAttribute(element, "dialog_skip_button_position"));

  ReadAttribute(element, "dialog_default_button", dialog_default_button);
  ReadAttribute(element, "cancel_caption", cancel_caption);
  ReadAttribute(element, "dialog_bitmap", dialog_bitmap);
  ReadAttribute(element, "dialog_caption", dialog_caption);
  ReadAttribute(element, "dialog_message", dialog_message);
  ReadAttribute(element, "dialog_message_uninstall", dialog_message_uninstall);
  ReadAttribute(element, "skip_caption", skip_caption);
  ReadAttribute(element, "install_caption", install_caption);
  ReadAttribute(element, "uninstall_caption", uninstall_caption);
  ReadAttribute(element, "status_installed", status_installed);
  ReadAttribute(element, "status_notinstalled", status_notinstalled);
  ReadAttribute(element, "failed_exec_command_continue", failed_exec_command_continue);
  ReadAttribute(element, "installation_completed", installation_completed);
  ReadAttribute(element, "uninstallation_completed", uninstallation_completed);
  ReadAttribute(element, "installation_none", installation_none);
  ReadAttribute(element, "uninstallation_none", uninstallation_none);
  ReadAttribute(element, "reboot_required", reboot_required);
  must_reboot_required = ExpandedBool(element, "must_reboot_required", false);
  ReadAttribute(element, "installing_component_wait", installing_component_wait);
  ReadAttribute(element, "uninstalling_component_wait", uninstalling_component_wait);
  ReadAttribute(element, "dialog_otherinfo_caption", dialog_otherinfo_caption);
  ReadAttribute(element, "dialog_otherinfo_link", dialog_otherinfo_link);
  complete_command.Load(element, "complete_command", "complete_command_silent", "complete_command_basic");
  wait_for_complete_command = ExpandedBool(element, "wait_for_complete_command", true);
  auto_close_if_installed = ExpandedBool(element, "auto_close_if_installed", true);
  auto_close_on_error = ExpandedBool(element, "auto_close_on_error", false);
  reload_on_error = ExpandedBool(element, "reload_on_error", true);
  dialog_show_installed = ExpandedBool(element, "dialog_show_installed", true);
  dialog_show_uninstalled = ExpandedBool(element, "dialog_show_uninstalled", true);
  dialog_show_required = ExpandedBool(element, "dialog_show_required", true);
  ReadAttribute(element, "cab_dialog_caption", cab_dialog_caption);
  ReadAttribute(element, "cab_dialog_message", cab_dialog_message);
  ReadAttribute(element, "cab_cancelled_message", cab_cancelled_message);
  auto_start = ExpandedBool(element, "auto_start", false);
  auto_continue_on_reboot = ExpandedBool(element, "auto_continue_on_reboot", false);
  ReadAttribute(element, "reboot_cmd", reboot_cmd);
  show_progress_dialog = ExpandedBool(element, "show_progress_dialog", true);
  show_cab_dialog = ExpandedBool(element, "show_cab_dialog", true);
  requires_elevation = ExpandedBool(element, "requires_elevation", false);
  msi_log = ExpandedBool(element, "msi_log", true);

  // All components first, then all controls, each in document order; other children
  // (such as stray `embedfile` elements) have no effect.
  for (const TiXmlElement* child = element->FirstChildElement("component"); child != nullptr;
       child = child->NextSiblingElement("component")) {
    shared_any<Component> component = CreateComponent(XmlAttribute(child, "type"));
    component->Load(child);
    components.push_back(component);
  }
  for (const TiXmlElement* child = element->FirstChildElement("control"); child != nullptr;
       child = child->NextSiblingElement("control")) {
    shared_any<Control> control = CreateControl(XmlAttribute(child, "type"));
    control->Load(child);
    controls.push_back(control);
  }

  LogLine({"Loaded ", NumberText(components.size()), " component(s) from configuration type=",
           NumberText(static_cast<int>(type)), " (lcid_filter=", ExpandAllVariables(lcid_filter), ", os_filter=",
           ExpandAllVariables(os_filter), ", os_filter_min=", OsDescription(os_filter_min), ", os_filter_max=",
           OsDescription(os_filter_max), ", processor_architecture_filter=",
           ExpandAllVariables(processor_architecture_filter), ")"});
}

std::wstring InstallConfiguration::ToString(int indent) const {
  std::wstring text = Concat({std::wstring(static_cast<size_t>(indent < 0 ? 0 : indent), L' '), "Install",
                              Configuration::ToString(indent), "\r\n"});
  text.append(components.ToString(indent + 1)).append(L"\r\n");
  return text;
}

DefaultButton InstallConfiguration::GetDialogDefaultButton() const {
  const std::wstring name = ExpandAllVariables(dialog_default_button);
  if (name.empty() || name == L"cancel") return default_button_cancel;
  if (name == L"install") return default_button_install;
  if (name == L"skip") return default_button_skip;
  ThrowError({"Invalid button: ", name});
}

Components InstallConfiguration::GetSupportedComponents(LcidType lcid_type, InstallSequence sequence) const {
  return components.GetSupportedComponents(lcid_type, sequence);
}
