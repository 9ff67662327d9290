/*
 * Lets the user pick one of the document's configurations and stores its language in the session.
 * OnInitDialog fills the drop-down and tags each entry with its index; OnOK follows that index
 * back to the configuration, checks it, writes the session and ends the dialog.
 */
#include "ui/language_selector_dialog.h"

#include "config/config_file.h"
#include "config/configuration.h"
#include "platform/error.h"
#include "platform/text.h"
#include "resources/resource.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/variables.h"

CLanguageSelectorDialog::CLanguageSelectorDialog(const Configurations& document, HWND parent)
    : Dialog(IDD_LANGUAGE_SELECTOR, parent),
      configurations_(document.configurations),
      cancel_text_(ExpandAllVariables(document.language_selector_cancel)),
      ok_text_(ExpandAllVariables(document.language_selector_ok)),
      title_(ExpandAllVariables(document.language_selector_title)) {}

bool CLanguageSelectorDialog::OnInitDialog() {
  LogLine({"Opening language selector dialog '", title_, "'"});
  Item(IDCANCEL).SetText(cancel_text_);
  Item(IDOK).SetText(ok_text_);
  window().SetText(title_);
  ComboBox list(GetDlgItem(hwnd(), IDC_LANGUAGE_LIST));
  // The item data is the index into the copied list, which lives as long as the dialog.
  for (size_t index = 0; index < configurations_.size(); ++index) {
    list.AddString(configurations_[index]->GetLanguage(), static_cast<LPARAM>(index));
  }
  // Checked after filling, so the first entry selected below exists.
  if (list.GetCount() == 0) ThrowError("No languages are available for language selection");
  list.SetCurSel(0);
  return true;
}

void CLanguageSelectorDialog::OnOK() {
  ComboBox list(GetDlgItem(hwnd(), IDC_LANGUAGE_LIST));
  int selected = list.GetCurSel();
  // The index comes from the item data, not the row, so the lookup does not depend on the order
  // shown: row 0 may carry index 2. No selection gives -1, which the next check refuses.
  LPARAM index = selected >= 0 ? list.GetItemData(selected) : -1;
  if (index < 0 || static_cast<size_t>(index) >= configurations_.size() || !configurations_[index]) {
    ThrowError("Missing configuration");
  }
  const Configuration& configuration = *configurations_[static_cast<size_t>(index)];
  if (configuration.language_id.empty()) {
    ThrowError({"Chosen configuration of type '", NumberText(static_cast<int>(configuration.type)),
                "' is missing a language_id"});
  }
  LogLine({"User-chosen language id: ", configuration.language_id});
  // ParseInt can throw, so it runs before anything is stored; the session and the dialog then stay
  // as they were.
  Session().language_id = ParseInt(ExpandAllVariables(configuration.language_id));
  Session().language = configuration.GetLanguage();
  EndDialog(IDOK);
}
