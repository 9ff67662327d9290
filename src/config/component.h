// What every component shares: the common attributes of the `component` element, its
// installed checks, embedded-file entries and download dialog, its filters, and the
// arguments a user adds on the command line. Attributes are kept as read (wide text,
// empty when absent) and expanded each time they are used; booleans and the
// operating-system bounds are expanded once, when loaded. Every failure throws
// std::exception (error.h). The type classes read their own attributes and then
// call Component::Load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/xml_element.h"
#include "platform/shared_any.h"

class TiXmlElement;
class InstalledCheck;
class EmbedFile;
class EmbedFolder;
class DownloadDialog;

// The `type` attribute's class number.
enum ComponentType : int32_t {
  ComponentTypeUnknown = 0,
  ComponentTypeCmd = 1,
  ComponentTypeMsi = 2,
  ComponentTypeMsu = 3,
  ComponentTypeMsp = 4,
  ComponentTypeOpenFile = 5,
  ComponentTypeExe = 6,
};

class Component : public AttributeModel {
 public:
  explicit Component(ComponentType component_type);
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const ComponentType type;

  // Read from the element, unexpanded unless typed.
  std::wstring id;  // an empty id takes the display_name
  std::wstring display_name;
  std::wstring uninstall_display_name;
  std::wstring status_installed;
  std::wstring status_notinstalled;
  std::wstring os_filter;
  int32_t os_filter_min = -1;  // kOsNotSet
  int32_t os_filter_max = -1;
  std::wstring os_filter_lcid;
  std::wstring processor_architecture_filter;
  std::wstring installcompletemessage;
  std::wstring uninstallcompletemessage;
  bool mustreboot = false;
  std::wstring reboot_required;
  bool must_reboot_required = false;
  std::wstring failed_exec_command_continue;
  bool allow_continue_on_error = true;
  bool default_continue_on_error = false;
  bool required_install = true;
  bool required_uninstall = true;
  bool selected_install = true;
  bool selected_uninstall = true;
  bool supports_install = true;
  bool supports_uninstall = false;
  bool show_progress_dialog = true;
  bool show_cab_dialog = true;

  // Children, in document order.
  std::vector<shared_any<InstalledCheck>> installedchecks;  // checks and operators
  shared_any<DownloadDialog> downloaddialog;                // may be empty
  std::vector<shared_any<EmbedFile>> embedfiles;
  std::vector<shared_any<EmbedFolder>> embedfolders;

  // Run-time state, set by the installer driver and the component list.
  bool selected = true;
  bool required = false;
  std::wstring list_text;
  // What the last listing's installed checks found.
  bool installed = false;
  // The verbose Windows Installer log to ask msiexec for: set by the installer driver
  // before the component runs; after Exec it is kept only when msiexec was started with
  // it (not when the command line names a log of its own). Empty: none.
  std::wstring installer_log;

  // Starts the component's work; throws when it cannot be started.
  virtual void Exec() = 0;
  // Returns once the work has ended; throws when it failed. The base polls IsExecuting.
  virtual void Wait(uint32_t poll_milliseconds);
  virtual bool IsRebootRequired() const;
  // The component's own program began the restart (msiexec's 1641): nobody is to be
  // asked and nothing restarted again. False for the types that do not say so.
  virtual bool IsRestartUnderWay() const { return false; }
  virtual bool IsExecuting() const = 0;
  // False without checks; otherwise every top-level check is evaluated (no short cut)
  // and all must hold.
  virtual bool IsInstalled() const;
  // The common attributes in their fixed order, then the children; logs "Loaded ...".
  virtual void Load(const TiXmlElement* element);
  // The locale, processor and operating-system filters, stopping at the first failure.
  virtual bool IsSupported(uint32_t lcid) const;
  virtual int32_t GetExitCode() const = 0;
  virtual std::wstring ToString(int indent) const;

  // The expanded name for the session's sequence; another sequence throws
  // "Unsupported install sequence: <n>.".
  std::wstring GetDisplayName() const;
  // " <arg>" for each of the /ComponentArgs keys "*", the expanded id and the display
  // name that is given, in that order; empty when none is. Logs each argument found.
  std::wstring GetAdditionalArgs() const;
  std::wstring ExpandedId() const;
  // "'<expanded id>' (<display name>)": how every log line and message names it.
  std::wstring LogName() const;
};
