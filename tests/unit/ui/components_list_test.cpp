// The component list on the main dialog's template: items keep their component, check
// and enabled states, and long names widen the horizontal extent to the widest name,
// measured with the list's font, whether added one by one or in one fill.
#include "ui/components_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/cmd_component.h"
#include "resources/resource.h"
#include "ui/ui_test_support.h"

namespace {

shared_any<Component> Named(const std::wstring& name, bool selected, bool required) {
  auto component = std::make_shared<CmdComponent>();
  component->display_name = name;
  component->list_text = name + L" (listed)";
  component->selected = selected;
  component->required = required;
  return component;
}

class ListDialog : public Dialog {
 public:
  ListDialog() : Dialog(IDD_CORVANE_DIALOG) {}
  std::vector<shared_any<Component>> filled{Named(L"short", true, false),
                                            Named(L"a name much wider than the list itself is", false, true),
                                            Named(L"medium length", true, true)};
  shared_any<Component> added = Named(L"a later name that is wider again than any of the first three", false, false);

  int count_after_fill = 0;
  int extent_during_fill = -1;
  int extent_after_fill = 0;
  int extent_after_add = 0;
  int widest_filled = 0;
  int widest_added = 0;
  std::vector<bool> checked;
  std::vector<bool> enabled;
  std::vector<Component*> components;
  std::wstring first_text;

 protected:
  bool OnInitDialog() override {
    list_.AttachList(GetDlgItem(hwnd(), IDC_COMPONENTS_LIST), nullptr);
    {
      CComponentsList::Fill fill(list_);
      for (const auto& component : filled) list_.AddComponent(component);
      extent_during_fill = ListBox(list_.hwnd()).GetHorizontalExtent();
    }
    count_after_fill = list_.GetCount();
    extent_after_fill = ListBox(list_.hwnd()).GetHorizontalExtent();
    for (int i = 0; i < list_.GetCount(); ++i) {
      checked.push_back(list_.IsChecked(i));
      enabled.push_back(list_.IsItemEnabled(i));
      components.push_back(list_.GetComponent(i));
    }
    first_text = ListBox(list_.hwnd()).GetItemText(0);
    list_.AddComponent(added);
    extent_after_add = ListBox(list_.hwnd()).GetHorizontalExtent();
    widest_filled = Width(filled[1]->display_name);
    widest_added = Width(added->display_name);
    EndDialog(IDOK);
    return true;
  }

 private:
  int Width(const std::wstring& text) const {
    HDC dc = GetDC(list_.hwnd());
    HGDIOBJ previous = SelectObject(dc, list_.window().GetFont());
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(list_.hwnd(), dc);
    return size.cx;
  }

  CComponentsList list_;
};

TEST(ComponentsList, FillKeepsStatesAndMeasuresTheWidestNameOnce) {
  ui_test::TestSession session;
  ListDialog dialog;
  ASSERT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(3, dialog.count_after_fill);
  EXPECT_EQ(L"short (listed)", dialog.first_text);
  EXPECT_EQ((std::vector<bool>{true, false, true}), dialog.checked);
  EXPECT_EQ((std::vector<bool>{true, false, false}), dialog.enabled);
  ASSERT_EQ(3u, dialog.components.size());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(dialog.filled[i].get(), dialog.components[i]);
  // Nothing is measured until the fill ends; then the widest name sets the extent.
  EXPECT_EQ(0, dialog.extent_during_fill);
  EXPECT_GT(dialog.widest_filled, 0);
  EXPECT_EQ(dialog.widest_filled, dialog.extent_after_fill);
  // Outside a fill an item is measured as it is added.
  EXPECT_GT(dialog.widest_added, dialog.widest_filled);
  EXPECT_EQ(dialog.widest_added, dialog.extent_after_add);
}

}  // namespace
