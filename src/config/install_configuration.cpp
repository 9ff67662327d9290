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
  cab_folder = ExpandAllVariables(cab_path);
  // Read in this order: a failure is placed at the last attribute read (document_reads.h).
  static constexpr AttributeRead kDialogReads[] = {
      {"cab_path_autodelete", &InstallConfiguration::cab_path_autodelete, true},
      {"dialog_position", &InstallConfiguration::dialog_position},
      {"dialog_components_list_position", &InstallConfiguration::dialog_components_list_position},
      {"dialog_message_position", &InstallConfiguration::dialog_message_position},
      {"dialog_bitmap_position", &InstallConfiguration::dialog_bitmap_position},
      {"dialog_otherinfo_link_position", &InstallConfiguration::dialog_otherinfo_link_position},
      {"dialog_osinfo_position", &InstallConfiguration::dialog_osinfo_position},
      {"dialog_install_button_position", &InstallConfiguration::dialog_install_button_position},
      {"dialog_cancel_button_position", &InstallConfiguration::dialog_cancel_button_position},
      {"dialog_skip_button_position", &InstallConfiguration::dialog_skip_button_position},
      {"dialog_default_button", &InstallConfiguration::dialog_default_button},
      {"cancel_caption", &InstallConfiguration::cancel_caption},
      {"dialog_bitmap", &InstallConfiguration::dialog_bitmap},
      {"dialog_caption", &InstallConfiguration::dialog_caption},
      {"dialog_message", &InstallConfiguration::dialog_message},
      {"dialog_message_uninstall", &InstallConfiguration::dialog_message_uninstall},
      {"skip_caption", &InstallConfiguration::skip_caption},
      {"install_caption", &InstallConfiguration::install_caption},
      {"uninstall_caption", &InstallConfiguration::uninstall_caption},
      {"status_installed", &InstallConfiguration::status_installed},
      {"status_notinstalled", &InstallConfiguration::status_notinstalled},
      {"failed_exec_command_continue", &InstallConfiguration::failed_exec_command_continue},
      {"installation_completed", &InstallConfiguration::installation_completed},
      {"uninstallation_completed", &InstallConfiguration::uninstallation_completed},
      {"installation_none", &InstallConfiguration::installation_none},
      {"uninstallation_none", &InstallConfiguration::uninstallation_none},
      {"reboot_required", &InstallConfiguration::reboot_required},
      {"must_reboot_required", &InstallConfiguration::must_reboot_required, false},
      {"installing_component_wait", &InstallConfiguration::installing_component_wait},
      {"uninstalling_component_wait", &InstallConfiguration::uninstalling_component_wait},
      {"dialog_otherinfo_caption", &InstallConfiguration::dialog_otherinfo_caption},
      {"dialog_otherinfo_link", &InstallConfiguration::dialog_otherinfo_link},
  };
  ReadAttributes(element, *this, kDialogReads);
  complete_command.Load(element, "complete_command", "complete_command_silent", "complete_command_basic");
  static constexpr AttributeRead kCompletionReads[] = {
      {"wait_for_complete_command", &InstallConfiguration::wait_for_complete_command, true},
      {"auto_close_if_installed", &InstallConfiguration::auto_close_if_installed, true},
      {"auto_close_on_error", &InstallConfiguration::auto_close_on_error, false},
      {"reload_on_error", &InstallConfiguration::reload_on_error, true},
      {"dialog_show_installed", &InstallConfiguration::dialog_show_installed, true},
      {"dialog_show_uninstalled", &InstallConfiguration::dialog_show_uninstalled, true},
      {"dialog_show_required", &InstallConfiguration::dialog_show_required, true},
      {"cab_dialog_caption", &InstallConfiguration::cab_dialog_caption},
      {"cab_dialog_message", &InstallConfiguration::cab_dialog_message},
      {"cab_cancelled_message", &InstallConfiguration::cab_cancelled_message},
      {"auto_start", &InstallConfiguration::auto_start, false},
      {"auto_continue_on_reboot", &InstallConfiguration::auto_continue_on_reboot, false},
      {"reboot_cmd", &InstallConfiguration::reboot_cmd},
      {"show_progress_dialog", &InstallConfiguration::show_progress_dialog, true},
      {"show_cab_dialog", &InstallConfiguration::show_cab_dialog, true},
      {"requires_elevation", &InstallConfiguration::requires_elevation, false},
      {"msi_log", &InstallConfiguration::msi_log, true},
  };
  ReadAttributes(element, *this, kCompletionReads);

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

  LogLine({"Loaded ", NumberText(components.size()),
           " component(s) from configuration type=", NumberText(static_cast<int>(type)),
           " (lcid_filter=", ExpandAllVariables(lcid_filter), ", os_filter=", ExpandAllVariables(os_filter),
           ", os_filter_min=", OsDescription(os_filter_min), ", os_filter_max=", OsDescription(os_filter_max),
           ", processor_architecture_filter=", ExpandAllVariables(processor_architecture_filter), ")"});
}

// A negative indent counts as no blanks, because casting it to size_t would ask for an enormous
// string. The nested texts still get the indent as passed: with -1 the components are listed at 0,
// with 2 at 3.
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
  if (name == L"uninstall") return default_button_uninstall;
  if (name == L"skip") return default_button_skip;
  ThrowError({"Invalid button: ", name});
}

// The selection is made entirely by Components. The loaded list stays as it is, so the same
// configuration can be asked again for the other sequence.
Components InstallConfiguration::GetSupportedComponents(LcidType lcid_type, InstallSequence sequence) const {
  return components.GetSupportedComponents(lcid_type, sequence);
}
