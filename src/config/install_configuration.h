// A `configuration` of type "install": the components it installs in order, the
// controls its dialog shows, and every text, position and switch of the dialog and of
// the run. Texts are kept as read and expanded by their users at the time of use;
// booleans are expanded and parsed at load, positions parsed at load unexpanded.
// Loading has one effect outside the object: the expanded cab_path becomes the
// session's cab_path, so the install configuration loaded last decides it.
#pragma once

#include <string>
#include <vector>

#include "config/components.h"
#include "config/configuration.h"
#include "config/control.h"
#include "config/level_texts.h"
#include "config/position.h"
#include "platform/os_info.h"
#include "platform/shared_any.h"
#include "session/session.h"

// The dialog's default button, as dialog_default_button names it.
enum DefaultButton {
  default_button_cancel = 0,
  default_button_install = 1,
  default_button_skip = 2,
};

class InstallConfiguration : public Configuration {
 public:
  InstallConfiguration() : Configuration(configuration_install) {}

  // The base attributes, then this class's, then the `component` and `control`
  // children in document order; other children are ignored. Throws the name checks',
  // ParseBool's and the children's own messages, and "Unsupported component type: "
  // or "Unsupported control type: " with the type.
  void Load(const TiXmlElement* element) override;
  // "<indent blanks>Install" + the base text + a line end, the components' listing
  // at indent + 1, and a line end.
  std::wstring ToString(int indent) const override;

  // The expanded dialog_default_button: "cancel" or empty, "install", "skip", compared
  // exactly; anything else throws "Invalid button: <text>".
  DefaultButton GetDialogDefaultButton() const;
  // The components that fit the machine and take part in the sequence (Components).
  Components GetSupportedComponents(LcidType lcid_type, InstallSequence sequence) const;

  Components components;
  std::vector<shared_any<Control>> controls;

  std::wstring dialog_caption;
  std::wstring dialog_message;
  std::wstring dialog_message_uninstall;
  std::wstring dialog_bitmap;
  std::wstring skip_caption;
  std::wstring install_caption;
  std::wstring uninstall_caption;
  std::wstring cancel_caption;
  std::wstring status_installed;
  std::wstring status_notinstalled;
  std::wstring failed_exec_command_continue;
  std::wstring installation_completed;
  std::wstring uninstallation_completed;
  std::wstring installation_none;
  std::wstring uninstallation_none;
  std::wstring reboot_required;
  bool must_reboot_required = false;
  std::wstring installing_component_wait;
  std::wstring uninstalling_component_wait;
  std::wstring dialog_otherinfo_caption;
  std::wstring dialog_otherinfo_link;
  LevelTexts complete_command;
  bool wait_for_complete_command = true;
  bool auto_close_if_installed = true;
  bool auto_close_on_error = false;
  bool reload_on_error = true;
  bool dialog_show_installed = true;
  bool dialog_show_uninstalled = true;
  bool dialog_show_required = true;
  std::wstring cab_dialog_caption;
  std::wstring cab_dialog_message;
  std::wstring cab_cancelled_message;
  std::wstring cab_path;
  bool cab_path_autodelete = true;
  bool auto_start = false;
  bool auto_continue_on_reboot = false;
  std::wstring reboot_cmd;
  bool show_progress_dialog = true;
  bool show_cab_dialog = true;
  // The run must be elevated: the driver refuses a run without administrator rights
  // before it shows or changes anything.
  bool requires_elevation = false;
  // While Corvane writes a log, msi and msp components write a verbose Windows Installer
  // log beside it (unless their parameters name one).
  bool msi_log = true;
  std::wstring dialog_default_button;
  Position dialog_position;
  Position dialog_components_list_position;
  Position dialog_message_position;
  Position dialog_bitmap_position;
  Position dialog_otherinfo_link_position;
  Position dialog_osinfo_position;
  Position dialog_install_button_position;
  Position dialog_cancel_button_position;
  Position dialog_skip_button_position;
};
