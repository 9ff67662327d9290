// The wait dialog shown while a component's process runs (template 131): the
// component's display name as caption, the configuration's installing or
// uninstalling wait text, and a busy bar; it closes itself within a second after the
// component stops executing. Escape does not close it.
#pragma once

#include <string>

#include "platform/shared_any.h"
#include "ui/busy_dialog.h"

class InstallConfiguration;
class Component;

class InstallComponentDlg : public BusyDialog {
 public:
  explicit InstallComponentDlg(HWND parent = nullptr);
  ~InstallComponentDlg() override;

  // Handed over for each component by the main dialog before it is shown.
  void LoadComponent(const shared_any<InstallConfiguration>& configuration, const shared_any<Component>& component) {
    configuration_ = configuration;
    component_ = component;
  }

 protected:
  // Throws "Invalid configuration" when none was handed over.
  bool OnInitDialog() override;
  void OnCancel() override {}
  void OnStatus(const std::wstring& text) override;
  bool IsWorkRunning() const override;

 private:
  std::wstring WaitTemplate() const;

  shared_any<InstallConfiguration> configuration_;
  shared_any<Component> component_;
};
