#include "ui/corvane_dlg.h"

#include "app/installer_ui.h"
#include "config/component.h"
#include "config/control_browse.h"
#include "config/control_checkbox.h"
#include "config/control_edit.h"
#include "config/control_hyperlink.h"
#include "config/control_image.h"
#include "config/control_label.h"
#include "config/control_license.h"
#include "config/download_dialog.h"
#include "config/install_configuration.h"
#include "platform/bitmap.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/os_info.h"
#include "platform/resource_data.h"
#include "platform/text.h"
#include "resources/resource.h"
#include "session/log.h"
#include "session/session.h"
#include "session/singletons.h"
#include "session/ui_level_setting.h"
#include "session/variables.h"
#include "transfer/extract_component.h"
#include "ui/control_windows.h"
#include "ui/download_dialog_window.h"
#include "ui/dpi.h"
#include "ui/extract_cab_dlg.h"
#include "ui/gdi.h"
#include "ui/splash_wnd.h"

// Each field is merged separately, and the size is taken before left or top change, so moving an
// item keeps its width and height. With a placement of (10, 20, 110, 70), a left of 30 and a
// height of 25, the width stays 100 and the result is (30, 20, 130, 45).
RECT ApplyPosition(const RECT& placement, const Position& position) {
  if (position.left == 0 && position.top == 0 && position.width == 0 && position.height == 0) return placement;
  LONG left = placement.left;
  LONG top = placement.top;
  LONG width = placement.right - placement.left;
  LONG height = placement.bottom - placement.top;
  if (position.left != 0) left = position.left;
  if (position.top != 0) top = position.top;
  if (position.width != 0) width = position.width;
  if (position.height != 0) height = position.height;
  return {left, top, left + width, top + height};
}

namespace {

// Positions are pixels at 96 DPI: they grow with the DPI as the template did.
void Place(Window window, const Position& position, UINT dpi) {
  const RECT placement = window.GetPlacement();
  // Only the configured values are scaled, because the current placement is already in real
  // pixels. A configured width of 100 becomes 150 at 144 DPI, while a 0 stays 0 and still means
  // "keep".
  const RECT placed = ApplyPosition(placement, ScalePosition(position, dpi));
  if (!EqualRect(&placement, &placed)) window.SetPlacement(placed);
}

}  // namespace

CCorvaneDlg::CCorvaneDlg() : Dialog(IDD_CORVANE_DIALOG) {
  // LoadIconW returns a shared icon, which must not be destroyed; the destructor therefore has
  // nothing to release for it.
  icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CCorvaneDlg::~CCorvaneDlg() = default;

// --- InstallerWindow -----------------------------------------------------------------

DownloadOutcome CCorvaneDlg::RunDownloadConfiguration(const shared_any<DownloadDialog>& dialog) {
  CDownloadDialog window(dialog, hwnd());
  window.DoModal();
  if (window.complete()) return DownloadComplete;
  return window.cancelled() ? DownloadCancelled : DownloadFailed;
}

void CCorvaneDlg::ClearComponentsList() {
  // Drawn and measured once, when the list is complete.
  components_list_.BeginFill();
  components_list_.Clear();
}

void CCorvaneDlg::AddComponent(const shared_any<Component>& component) { components_list_.AddComponent(component); }

void CCorvaneDlg::EndComponentsList() { components_list_.EndFill(); }

int CCorvaneDlg::ShowMessage(const std::wstring& text, unsigned type, int default_result) {
  return ::ShowMessage(text, type, default_result);
}

// True means the dialog ended with IDOK, which both Skip and the driver's Close use; it does not
// say that an install succeeded. OnCancel ends with IDCANCEL and gives false.
bool CCorvaneDlg::RunUI() { return DoModal() == IDOK; }

HINSTANCE CCorvaneDlg::GetInstanceHandle() { return GetModuleHandleW(nullptr); }

// The driver's way into the same OnInstall that the button uses. The link is disabled only here,
// and OnInstall brings back just the three buttons, so the link stays disabled after the run. The
// call returns when the install has finished.
void CCorvaneDlg::StartInstall() {
  install_.Enable(false);
  cancel_.Enable(false);
  other_info_.window().Enable(false);
  OnInstall();
}

void CCorvaneDlg::Close() { EndDialog(IDOK); }

void CCorvaneDlg::ExtractCab(const std::wstring& component_id, bool show_dialog) {
  const InstallConfiguration& current = driver().RequireConfiguration();
  ExtractionRequest request;
  request.module = GetInstanceHandle();
  request.id = component_id;
  request.cab_path = current.cab_folder;
  request.cancelled_message = current.cab_cancelled_message;
  request.created_paths = &Session().created_paths;
  ExtractEmbeddedCabinets(
      request, show_dialog && IsNotSilent() ? ExtractCabWindow(hwnd(), driver().configuration) : ExtractionWindow());
}

// The returned handle is borrowed: fonts_ keeps ownership, because a window given a font does not
// take it over. Growing the vector moves the owners but leaves the handle itself valid.
HFONT CCorvaneDlg::AddFont(const ControlText& control) {
  fonts_.push_back(CreateControlFont(control, WindowDpi(hwnd())));
  return fonts_.back().get();
}

void CCorvaneDlg::AddWindow(std::unique_ptr<SubclassedWindow> window, const std::wstring& id, ControlValue* value) {
  if (value) control_values_[ExpandAllVariables(id)] = value;
  control_windows_.push_back(std::move(window));
}

template <typename Model, typename ValueWindow>
void CCorvaneDlg::AddValueWindow(const Model& control,
                                 std::unique_ptr<ValueWindow> (*create)(const Model&, HWND, HFONT)) {
  auto window = create(control, hwnd(), AddFont(control));
  ControlValue* value = window.get();
  AddWindow(std::move(window), control.id, value);
}

void CCorvaneDlg::AddControl(const shared_any<Control>& control) {
  const HWND parent = hwnd();
  // Each control class sets its type in its constructor: the type names the class.
  switch (control->type()) {
    case ControlTypeLabel: {
      const auto& label = static_cast<const ControlLabel&>(*control);
      AddWindow(CreateLabelWindow(label, parent, AddFont(label)));
      break;
    }
    case ControlTypeEdit:
      AddValueWindow(static_cast<const ControlEdit&>(*control), CreateEditWindow);
      break;
    case ControlTypeCheckBox:
      AddValueWindow(static_cast<const ControlCheckBox&>(*control), CreateCheckBoxWindow);
      break;
    case ControlTypeBrowse:
      AddValueWindow(static_cast<const ControlBrowse&>(*control), CreateBrowseWindow);
      break;
    case ControlTypeLicense: {
      // The box holds the value, under the resource's name (a license has no id).
      const auto& license = static_cast<const ControlLicense&>(*control);
      HFONT font = AddFont(license);
      auto box = CreateLicenseWindow(license, parent, font);
      ControlValue* value = box.get();
      AddWindow(std::move(box), license.resource_id, value);
      AddWindow(CreateLicenseLink(license, parent, font));
      break;
    }
    case ControlTypeHyperlink: {
      const auto& link = static_cast<const ControlHyperlink&>(*control);
      AddWindow(CreateHyperlinkWindow(link, parent, AddFont(link)));
      break;
    }
    case ControlTypeImage:
      AddWindow(CreateImageWindow(static_cast<const ControlImage&>(*control), parent));
      break;
    default:
      ThrowError({"Invalid control type: ", NumberText(control->type())});
  }
}

bool CCorvaneDlg::ShowSplashWindow(BitmapHandle bitmap, HWND parent) {
  return CSplashWnd::ShowSplashScreen(std::move(bitmap), parent);
}

void CCorvaneDlg::CollectValues() {
  // Values are handled in the order of their ids, as the map is sorted. A hidden or disabled
  // control writes nothing, so an entry already in the session under that id is left as it was.
  for (const auto& entry : control_values_) {
    const std::wstring& id = entry.first;
    ControlValue& value = *entry.second;
    if (!value.displayed) {
      LogLine({"--- Skipping user-defined value '", id, "', control hidden"});
    } else if (!value.has_value) {
      LogLine({"--- Skipping user-defined value '", id, "', control disabled"});
    } else {
      // GetValue may throw, as the license box does when it is not accepted. The values before it
      // are then already stored, and the exception leaves through OnExecBegin.
      const std::wstring text = value.GetValue();
      LogLine({"--- Setting user-defined value '", id, "'=", text});
      Session().control_values[id] = text;
    }
  }
}

void CCorvaneDlg::HandleCloseRequests() {
  MSG message;
  if (PeekMessageW(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE)) OnClose();
}

void CCorvaneDlg::ShowWaitDialog(const shared_any<Component>& component) {
  install_component_dlg_.LoadComponent(driver().configuration, component);
  install_component_dlg_.DoModal();
}

// --- Window --------------------------------------------------------------------------

bool CCorvaneDlg::OnInitDialog() {
  skip_ = Button(Item(IDC_SKIP).hwnd());
  install_ = Button(Item(IDC_INSTALL).hwnd());
  cancel_ = Button(Item(IDCANCEL).hwnd());
  message_ = Item(IDC_MESSAGE);
  banner_ = Item(IDC_BANNER);
  os_info_ = Item(IDC_OSINFO);
  components_list_.AttachList(Item(IDC_COMPONENTS_LIST).hwnd(), &driver());
  other_info_.AttachStatic(Item(IDC_OTHERINFO_LINK).hwnd());
  install_component_dlg_.set_parent(hwnd());

  window().SetIcons(icon_);
  os_info_.SetText(
      Concat({GetOperatingSystemDescription(), " (", ProcessorArchitectureName(GetProcessorArchitecture()), ")"}));
  InstallerUI& run = driver();
  if (!run.has_more) skip_.Show(false);

  run.LoadComponents();
  const InstallConfiguration& current = run.RequireConfiguration();

  const std::wstring caption = ExpandAllVariables(current.dialog_caption);
  window().SetText(caption);
  SetMessageBoxTitle(caption);
  cancel_.SetText(ExpandAllVariables(current.cancel_caption));
  skip_.SetText(ExpandAllVariables(current.skip_caption));
  if (Session().sequence == SequenceInstall) {
    install_.SetText(ExpandAllVariables(current.install_caption));
    message_.SetText(ExpandAllVariables(current.dialog_message));
  } else {
    install_.SetText(ExpandAllVariables(current.uninstall_caption));
    message_.SetText(ExpandAllVariables(current.dialog_message_uninstall));
  }

  ApplyPositions(current);
  SetDefaultButton(current);

  other_info_.SetText(ExpandAllVariables(current.dialog_otherinfo_caption));
  other_info_.SetLinkTarget(ExpandAllVariables(current.dialog_otherinfo_link));
  if (current.dialog_otherinfo_caption.empty()) other_info_.window().Show(false);

  LoadBanner(current);

  run.AddUserControls();
  run.AfterLoad();
  // The default button took the focus.
  return false;
}

void CCorvaneDlg::ApplyPositions(const InstallConfiguration& current) {
  // The DPI is read once, before the dialog itself moves, so all items are placed at the same
  // scale.
  const UINT dpi = WindowDpi(hwnd());
  Place(window(), current.dialog_position, dpi);
  Place(components_list_.window(), current.dialog_components_list_position, dpi);
  Place(message_, current.dialog_message_position, dpi);
  Place(banner_, current.dialog_bitmap_position, dpi);
  Place(other_info_.window(), current.dialog_otherinfo_link_position, dpi);
  Place(os_info_, current.dialog_osinfo_position, dpi);
  Place(install_, current.dialog_install_button_position, dpi);
  Place(cancel_, current.dialog_cancel_button_position, dpi);
  Place(skip_, current.dialog_skip_button_position, dpi);
}

void CCorvaneDlg::SetDefaultButton(const InstallConfiguration& current) {
  Button chosen = cancel_;
  // Enter must not remove a product unless the author asked for exactly that: the
  // Install button offers the uninstall when the sequence is one.
  const bool offers_uninstall = Session().sequence == SequenceUninstall;
  switch (current.GetDialogDefaultButton()) {
    case default_button_install:
      if (!offers_uninstall) chosen = install_;
      break;
    case default_button_uninstall:
      if (offers_uninstall) chosen = install_;
      break;
    case default_button_skip:
      chosen = skip_;
      break;
    case default_button_cancel:
      break;
  }
  const LRESULT previous = window().Send(DM_GETDEFID);
  if (HIWORD(previous) == DC_HASDEFID) Button(Item(LOWORD(previous)).hwnd()).SetDefaultStyle(false);
  for (Button button : {skip_, install_, cancel_}) button.SetDefaultStyle(false);
  chosen.SetDefaultStyle(true);
  window().Send(DM_SETDEFID, static_cast<WPARAM>(chosen.id()));
  chosen.SetFocus();
}

void CCorvaneDlg::LoadBanner(const InstallConfiguration& current) {
  const std::wstring path = ExpandAllVariables(current.dialog_bitmap);
  // A configured file wins if it exists; a missing one falls back to the embedded banner without
  // an error. With neither, the banner item is left as the template made it.
  if (!current.dialog_bitmap.empty() && FileExists(path)) {
    banner_bitmap_ = LoadBitmapFile(path);
  } else if (ResourceExists(GetInstanceHandle(), L"RES_BANNER", L"CUSTOM")) {
    banner_bitmap_ = LoadBitmapData(LoadResourceData(GetInstanceHandle(), L"CUSTOM", L"RES_BANNER"));
  } else {
    return;
  }
  // A banner drawn for 96 DPI keeps filling its place, which grew with the dialog.
  banner_bitmap_ = ScaleBitmapForDpi(std::move(banner_bitmap_), WindowDpi(hwnd()));
  // The static control does not own the picture, so banner_bitmap_ must hold it for as long as it
  // is shown. Scaling comes before this because it may yield a different handle.
  banner_.Send(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(banner_bitmap_.get()));
}

bool CCorvaneDlg::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case IDC_INSTALL:
      OnInstall();
      return true;
    case IDC_SKIP:
      OnSkip();
      return true;
    default:
      return Dialog::OnCommand(id, code, control);
  }
}

void CCorvaneDlg::OnInstall() {
  install_.Enable(false);
  cancel_.Enable(false);
  skip_.Enable(false);
  components_list_.StoreChecks();
  // The driver's install action resets the return code, runs the checked components
  // with the driver as their callback, and logs, shows and records its own errors.
  driver().Install();
  skip_.Enable(true);
  cancel_.Enable(true);
  install_.Enable(true);
}

void CCorvaneDlg::OnSkip() { EndDialog(IDOK); }

void CCorvaneDlg::OnCancel() {
  driver().RecordReturnCode(-2);
  EndDialog(IDCANCEL);
}

bool CCorvaneDlg::OnClose() {
  if (driver().CancelRun()) {
    // The step under way (a download, an extraction, a component's wait) stops too.
    Dialog* const step = Innermost();
    if (step != this) step->Post(WM_CLOSE);
  }
  EndDialog(IDCANCEL);
  return true;
}

void CCorvaneDlg::OnDestroy() {
  control_values_.clear();
  control_windows_.clear();
  fonts_.clear();
  driver().CleanUp();
}

bool CCorvaneDlg::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message == WM_QUERYDRAGICON) {
    result = reinterpret_cast<LRESULT>(icon_);
    return true;
  }
  // A minimised window paints its own icon, centred in the client area. The added 1 rounds the
  // half up: a client width of 35 with a 32-pixel icon gives (35 - 32 + 1) / 2 = 2.
  if (message == WM_PAINT && IsIconic(hwnd())) {
    PaintScope paint(hwnd());
    HDC dc = paint.dc();
    SendMessageW(hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const RECT client = window().GetClientRect();
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    result = 0;
    return true;
  }
  return false;
}
