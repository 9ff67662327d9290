#include "ui/components_list.h"

#include <windowsx.h>

#include <algorithm>

#include "app/installer_ui.h"
#include "config/component.h"
#include "config/install_configuration.h"
#include "platform/error.h"
#include "platform/text.h"
#include "session/log.h"
#include "session/ui_level_setting.h"
#include "ui/dpi.h"

namespace {

// Pixels at 96 DPI; the list scales them to its window's DPI.
const int kCheckBoxSize = 13;
const int kCheckBoxMargin = 2;
const int kTextOffset = 5;
const int kRowPadding = 2;

// Sent to child windows after their top-level window moved to a screen of another DPI.
const UINT kDpiChangedAfterParent = 0x02E3;  // WM_DPICHANGED_AFTERPARENT

}  // namespace

void CComponentsList::AttachList(HWND hwnd, InstallerUI* driver) {
  Attach(hwnd);
  driver_ = driver;
  item_state_message_ = RegisterWindowMessageW(kItemStateMessageName);
  UpdateMetrics();
}

void CComponentsList::UpdateMetrics() {
  dpi_ = WindowDpi(hwnd());
  // Room for the check box even when the dialog font is small.
  HDC dc = GetDC(hwnd());
  HGDIOBJ previous = SelectObject(dc, window().GetFont());
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(hwnd(), dc);
  // The taller of text and check box decides: at 96 DPI a font 16 pixels high gives max(16, 13) +
  // 2 = 18, while one of 11 pixels still gives 15.
  const int height = std::max<int>(metrics.tmHeight, Scaled(kCheckBoxSize)) + Scaled(kRowPadding);
  window().Send(LB_SETITEMHEIGHT, 0, MAKELPARAM(height, 0));
}

int CComponentsList::Scaled(int pixels) const { return ScaleForDpi(pixels, dpi_); }

// The box with a margin on both sides, 13 + 2 * 2 = 17 pixels at 96 DPI. Drawing and the click
// test both use this width, so they agree on where the box area ends.
int CComponentsList::CheckBoxWidth() const { return Scaled(kCheckBoxSize + 2 * kCheckBoxMargin); }

void CComponentsList::AddComponent(const shared_any<Component>& component) {
  // The item data is a plain pointer and does not keep the component alive; its owner must do so
  // for as long as the item is listed.
  const int index = list().AddString(component->list_text, reinterpret_cast<LPARAM>(component.get()));
  if (static_cast<size_t>(index) >= items_.size()) items_.resize(static_cast<size_t>(index) + 1);
  items_[static_cast<size_t>(index)].checked = component->selected;
  // A required component keeps the mark it was added with against clicks and the space bar.
  items_[static_cast<size_t>(index)].enabled = !component->required;
  unmeasured_.push_back(component->GetDisplayName());
  if (!filling_) MeasureNames();
}

void CComponentsList::BeginFill() {
  // Fills do not nest: a second BeginFill is ignored, and the first EndFill ends the fill.
  if (filling_ || !hwnd()) return;
  filling_ = true;
  window().Send(WM_SETREDRAW, FALSE);
}

void CComponentsList::EndFill() {
  if (!filling_) return;
  filling_ = false;
  // Measured while redrawing is still off, so that a new scroll extent and the new items appear in
  // one repaint.
  MeasureNames();
  window().Send(WM_SETREDRAW, TRUE);
  window().Invalidate();
}

void CComponentsList::MeasureNames() {
  if (unmeasured_.empty()) return;
  // Long names make the list scroll sideways: one device context for all of them.
  HDC dc = GetDC(hwnd());
  HGDIOBJ previous = SelectObject(dc, window().GetFont());
  LONG widest = 0;
  for (const std::wstring& name : unmeasured_) {
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &size);
    widest = std::max(widest, size.cx);
  }
  SelectObject(dc, previous);
  ReleaseDC(hwnd(), dc);
  unmeasured_.clear();
  // The extent only grows here: with an extent of 200, names 180 and 240 wide raise it to 240, and
  // a later name of 220 changes nothing.
  if (widest > 0 && widest > list().GetHorizontalExtent()) list().SetHorizontalExtent(widest);
}

void CComponentsList::Clear() {
  list().ResetContent();
  items_.clear();
  unmeasured_.clear();
}

// An index outside the list gives null, so callers may pass on what a hit test or selection query
// returned.
Component* CComponentsList::GetComponent(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return reinterpret_cast<Component*>(list().GetItemData(index));
}

bool CComponentsList::IsChecked(int index) const {
  return index >= 0 && index < GetCount() && items_[static_cast<size_t>(index)].checked;
}

// Does not ask whether the item is enabled. The plain click and the space bar test that before
// they toggle; Shift with a double-click deliberately gets by without it.
void CComponentsList::SetCheck(int index, bool checked) {
  if (index < 0 || index >= GetCount()) return;
  items_[static_cast<size_t>(index)].checked = checked;
  // The check-change notification: the whole list is repainted.
  window().Invalidate();
}

bool CComponentsList::IsItemEnabled(int index) const {
  return index >= 0 && index < GetCount() && items_[static_cast<size_t>(index)].enabled;
}

void CComponentsList::Toggle(int index) { SetCheck(index, !IsChecked(index)); }

void CComponentsList::StoreChecks() const {
  for (int i = 0; i < GetCount(); ++i) {
    if (Component* component = GetComponent(i)) component->selected = IsChecked(i);
  }
}

shared_any<Component> CComponentsList::FindShared(const Component* component) const {
  if (!driver_ || !driver_->configuration || !component) return shared_any<Component>();
  for (const shared_any<Component>& candidate : driver_->configuration->components) {
    if (candidate.get() == component) return candidate;
  }
  return shared_any<Component>();
}

void CComponentsList::RunComponent(int index) {
  shared_any<Component> component = FindShared(GetComponent(index));
  if (!component) return;
  std::wstring named;
  try {
    // Named first, so that an error of any later step names the component in full.
    named = component->LogName();
    if (driver_) driver_->OnExecBegin();
    LogLine({"--- Component ", named, ": EXECUTING"});
    if (!driver_ || driver_->OnExecComponentBegin(component)) component->Exec();
    if (!driver_ || driver_->OnExecComponentWait(component)) {
      component->Wait(1000);
      LogLine({"*** Component ", named, ": SUCCESS"});
      if (driver_) driver_->OnExecComponentSuccess(component);
    }
  } catch (const std::exception& error) {
    const std::wstring text = ErrorText(error);
    // Only the expansion of the names themselves failed: the text as written still says which.
    if (named.empty()) named = Concat({"'", component->id, "' (", component->display_name, ")"});
    LogLine({"*** Component ", named, ": ERROR - ", text});
    ShowMessage(text, MB_OK | MB_ICONERROR);
  }
  if (driver_) driver_->LoadComponentsList();
}

void CComponentsList::DrawItem(const DRAWITEMSTRUCT& item) const {
  const int index = static_cast<int>(item.itemID);
  if (index < 0 || index >= GetCount()) return;
  HDC dc = item.hDC;
  if (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const bool checked = IsChecked(index);
    const bool active = IsWindowEnabled(hwnd()) && IsItemEnabled(index);
    COLORREF text_colour = active ? GetSysColor(COLOR_WINDOWTEXT) : RGB(0, 0, 0);
    COLORREF back_colour = GetSysColor(COLOR_WINDOW);
    if (active && (item.itemState & ODS_SELECTED)) {
      text_colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
      back_colour = GetSysColor(COLOR_HIGHLIGHT);
    }
    RECT box_area = item.rcItem;
    box_area.right = box_area.left + CheckBoxWidth();
    RECT text_rect = item.rcItem;
    text_rect.left = box_area.right;

    // The check box area: window colour, and the box unless the item is locked empty.
    FillRect(dc, &box_area, GetSysColorBrush(COLOR_WINDOW));
    if (active || checked) {
      const int size = Scaled(kCheckBoxSize);
      const int left = box_area.left + (CheckBoxWidth() - size) / 2;
      const int top = box_area.top + std::max<int>(0, ((box_area.bottom - box_area.top) - size) / 2);
      RECT box = {left, top, left + size, top + size};
      UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
      if (checked) state |= DFCS_CHECKED;
      if (!active) state |= DFCS_INACTIVE;
      DrawFrameControl(dc, &box, DFC_BUTTON, state);
    }

    const COLORREF old_text = SetTextColor(dc, text_colour);
    const COLORREF old_back = SetBkColor(dc, back_colour);
    const std::wstring text = list().GetItemText(index);
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    const int offset = std::max<int>(0, ((text_rect.bottom - text_rect.top) - size.cy) / 2);
    ExtTextOutW(dc, text_rect.left + Scaled(kTextOffset), text_rect.top + offset, ETO_OPAQUE, &text_rect, text.c_str(),
                static_cast<UINT>(text.size()), nullptr);
    SetTextColor(dc, old_text);
    SetBkColor(dc, old_back);
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &text_rect);
  } else if (item.itemAction & ODA_FOCUS) {
    RECT text_rect = item.rcItem;
    text_rect.left += CheckBoxWidth();
    DrawFocusRect(dc, &text_rect);
  }
}

bool CComponentsList::OnReflected(UINT message, WPARAM, LPARAM lparam, LRESULT& result) {
  if (message == WM_DRAWITEM) {
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
    result = TRUE;
    return true;
  }
  return false;
}

LRESULT CComponentsList::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // The test against 0 matters because a failed registration leaves 0 here, which is also the
  // number of WM_NULL.
  if (message == item_state_message_ && item_state_message_ != 0) {
    const int index = static_cast<int>(wparam);
    if (index < 0 || index >= GetCount()) return LB_ERR;
    // A checked, enabled item answers 3, a checked but disabled one 1.
    return (IsChecked(index) ? kItemChecked : 0) | (IsItemEnabled(index) ? kItemEnabled : 0);
  }
  switch (message) {
    case kDpiChangedAfterParent:
      // The dialog has given the list its new font by now.
      UpdateMetrics();
      break;
    case WM_LBUTTONDOWN: {
      POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      const int index = list().ItemFromPoint(point);
      // After a toggle the message still goes to the default procedure, so a click on the box also
      // selects the item.
      if (index >= 0 && point.x < list().GetItemRect(index).left + CheckBoxWidth() && IsItemEnabled(index)) {
        Toggle(index);
      }
      break;
    }
    case WM_KEYDOWN:
      if (wparam == VK_SPACE) {
        const int index = list().GetCurSel();
        // With no selection a list box reports -1, which IsItemEnabled refuses like any index
        // outside the list.
        if (IsItemEnabled(index)) Toggle(index);
      }
      break;
    case WM_LBUTTONDBLCLK: {
      POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      const int index = list().ItemFromPoint(point);
      if (index < 0) break;
      // Ctrl is tested first, so with both keys held the component runs and its mark is not
      // toggled here. Both branches return without the default procedure; after RunComponent the
      // index may no longer name the same item.
      if (wparam & MK_CONTROL) {
        RunComponent(index);
        return 0;
      }
      if (wparam & MK_SHIFT) {
        Toggle(index);
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return DefaultProc(message, wparam, lparam);
}
