// The language choice (template 148): one drop-down entry per configuration of the
// document, by its language text, in document order. OK stores the chosen
// configuration's language id and text in the session; Cancel, Escape and the close
// box end the dialog with IDCANCEL and change nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/shared_any.h"
#include "ui/window.h"

class Configuration;
class Configurations;

class CLanguageSelectorDialog : public Dialog {
 public:
  // Copies the list of configurations and expands the three texts.
  explicit CLanguageSelectorDialog(const Configurations& document, HWND parent = nullptr);

 protected:
  // Throws "No languages are available for language selection" for an empty list.
  bool OnInitDialog() override;
  // Throws "Missing configuration" without a selection and "Chosen configuration of
  // type '<n>' is missing a language_id" for a configuration without one; ParseInt's
  // messages for a language id that is not a number.
  void OnOK() override;

 private:
  std::vector<shared_any<Configuration>> configurations_;
  std::wstring cancel_text_;
  std::wstring ok_text_;
  std::wstring title_;
};
