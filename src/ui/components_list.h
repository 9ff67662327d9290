// The check list of components in the main dialog (list box 1001, owner-drawn, with
// strings). Each item is one component: its list text, the component as item data,
// and a check state and an enabled state kept here. The check box is drawn left of
// the text; clicking it or pressing the space bar toggles it for an enabled item.
// Double-click with Ctrl runs the component under the pointer at once and reloads
// the list; with Shift it toggles the check state, also of a disabled item.
//
// Outside the process (tests, accessibility tools) the registered message
// kItemStateMessageName with the item index as first parameter answers the item's
// state bits (kItemChecked, kItemEnabled), or LB_ERR for no such item.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/shared_any.h"
#include "ui/window.h"

class Component;
class InstallerUI;

class CComponentsList : public SubclassedWindow {
 public:
  static constexpr const wchar_t* kItemStateMessageName = L"Corvane.CheckListItemState";
  static const LRESULT kItemChecked = 1;
  static const LRESULT kItemEnabled = 2;

  CComponentsList() = default;

  // Takes over the dialog's list box; |driver| (may be null) serves the single-component
  // run: its configuration, its callback and its listing.
  void AttachList(HWND hwnd, InstallerUI* driver);

  void AddComponent(const shared_any<Component>& component);
  // Between the two, added items are neither drawn nor measured one by one: EndFill
  // measures every new name with one device context, sets the horizontal extent once
  // and draws the list again. Fill does both for a scope.
  void BeginFill();
  void EndFill();
  class Fill {
   public:
    explicit Fill(CComponentsList& list) : list_(list) { list_.BeginFill(); }
    ~Fill() { list_.EndFill(); }
    Fill(const Fill&) = delete;
    Fill& operator=(const Fill&) = delete;

   private:
    CComponentsList& list_;
  };
  void Clear();
  int GetCount() const { return static_cast<int>(items_.size()); }
  Component* GetComponent(int index) const;
  bool IsChecked(int index) const;
  void SetCheck(int index, bool checked);
  bool IsItemEnabled(int index) const;
  // Copies every item's check mark into its component's `selected`.
  void StoreChecks() const;
  // Runs one listed component by itself, as Ctrl + double-click does.
  void RunComponent(int index);

  bool OnReflected(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  struct ItemState {
    bool checked = false;
    bool enabled = true;
  };

  ListBox list() const { return ListBox(hwnd()); }
  // The row height and the drawing sizes follow the list's DPI.
  void UpdateMetrics();
  int Scaled(int pixels) const;
  int CheckBoxWidth() const;
  void MeasureNames();
  void DrawItem(const DRAWITEMSTRUCT& item) const;
  void Toggle(int index);
  shared_any<Component> FindShared(const Component* component) const;

  InstallerUI* driver_ = nullptr;
  std::vector<ItemState> items_;
  std::vector<std::wstring> unmeasured_;
  bool filling_ = false;
  UINT item_state_message_ = 0;
  UINT dpi_ = 96;
};
