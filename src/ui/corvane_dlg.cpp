#include "ui/corvane_dlg.h"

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
  const RECT placed = ApplyPosition(placement, ScalePosition(position, dpi));
  if (!EqualRect(&placement, &placed)) window.SetPlacement(placed);
}

}  // namespace

CCorvaneDlg::CCorvaneDlg() : Dialog(IDD_CORVANE_DIALOG) {
  icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

CCorvaneDlg::~CCorvaneDlg() = default;

// --- InstallerUI ---------------------------------------------------------------------

bool CCorvaneDlg::RunDownloadConfiguration(const shared_any<DownloadDialog>& dialog) {
  if (!dialog->IsRequired()) {
    LogLine({"*** Component '", dialog->owner_name(), "': SKIPPING DOWNLOAD/COPY"});
    return true;
  }
  CDownloadDialog window(dialog, hwnd());
  window.DoModal();
  return window.complete();
}

void CCorvaneDlg::ClearComponentsList() { components_list_.Clear(); }

void CCorvaneDlg::AddComponent(const shared_any<Component>& component) { components_list_.AddComponent(component); }

bool CCorvaneDlg::LoadComponentsList() {
  CComponentsList::Fill fill(components_list_);
  const bool all = InstallerUI::LoadComponentsList();
  components_list_.SetConfiguration(configuration.get(), lcid_type);
  return all;
}

bool CCorvaneDlg::RunUI() { return DoModal() == IDOK; }

HINSTANCE CCorvaneDlg::GetInstanceHandle() { return GetModuleHandleW(nullptr); }

void CCorvaneDlg::StartInstall() {
  install_.Enable(false);
  cancel_.Enable(false);
  other_info_.window().Enable(false);
  OnInstall();
}

void CCorvaneDlg::Close() { EndDialog(IDOK); }

void CCorvaneDlg::ExtractCab(const std::wstring& component_id, bool show_dialog) {
  const InstallConfiguration& current = RequireConfiguration();
  ExtractionRequest request;
  request.module = GetInstanceHandle();
  request.id = component_id;
  request.cab_path = current.cab_path;
  request.cancelled_message = current.cab_cancelled_message;
  request.created_paths = &Session().created_paths;
  ExtractEmbeddedCabinets(request, show_dialog && IsNotSilent() ? ExtractCabWindow(hwnd(), configuration)
                                                                : ExtractionWindow());
}

HFONT CCorvaneDlg::AddFont(const ControlText& control) {
  fonts_.push_back(CreateControlFont(control, WindowDpi(hwnd())));
  return fonts_.back().get();
}

void CCorvaneDlg::AddValue(const std::wstring& id, ControlValue* value) { control_values_[id] = value; }

void CCorvaneDlg::AddControl(const shared_any<ControlImage>& control) {
  control_windows_.push_back(CreateImageWindow(*control, hwnd()));
}

void CCorvaneDlg::AddControl(const shared_any<ControlHyperlink>& control) {
  control_windows_.push_back(CreateHyperlinkWindow(*control, hwnd(), AddFont(*control)));
}

void CCorvaneDlg::AddControl(const shared_any<ControlLicense>& control) {
  HFONT font = AddFont(*control);
  auto box = CreateLicenseWindow(*control, hwnd(), font);
  AddValue(ExpandAllVariables(control->resource_id), box.get());
  control_windows_.push_back(std::move(box));
  control_windows_.push_back(CreateLicenseLink(*control, hwnd(), font));
}

void CCorvaneDlg::AddControl(const shared_any<ControlBrowse>& control) {
  auto window = CreateBrowseWindow(*control, hwnd(), AddFont(*control));
  AddValue(ExpandAllVariables(control->id), window.get());
  control_windows_.push_back(std::move(window));
}

void CCorvaneDlg::AddControl(const shared_any<ControlEdit>& control) {
  auto window = CreateEditWindow(*control, hwnd(), AddFont(*control));
  AddValue(ExpandAllVariables(control->id), window.get());
  control_windows_.push_back(std::move(window));
}

void CCorvaneDlg::AddControl(const shared_any<ControlCheckBox>& control) {
  auto window = CreateCheckBoxWindow(*control, hwnd(), AddFont(*control));
  AddValue(ExpandAllVariables(control->id), window.get());
  control_windows_.push_back(std::move(window));
}

void CCorvaneDlg::AddControl(const shared_any<ControlLabel>& control) {
  control_windows_.push_back(CreateLabelWindow(*control, hwnd(), AddFont(*control)));
}

bool CCorvaneDlg::ShowSplashWindow(BitmapHandle bitmap, HWND parent) {
  return CSplashWnd::ShowSplashScreen(std::move(bitmap), parent);
}

// --- IExecuteCallback ----------------------------------------------------------------

void CCorvaneDlg::CollectValues() {
  for (const auto& entry : control_values_) {
    const std::wstring& id = entry.first;
    ControlValue& value = *entry.second;
    if (!value.displayed) {
      LogLine({"--- Skipping user-defined value '", id, "', control hidden"});
    } else if (!value.has_value) {
      LogLine({"--- Skipping user-defined value '", id, "', control disabled"});
    } else {
      const std::wstring text = value.GetValue();
      LogLine({"--- Setting user-defined value '", id, "'=", text});
      Session().control_values[id] = text;
    }
  }
}

void CCorvaneDlg::OnExecBegin() {
  CollectValues();
  ExtractCab(std::wstring(), RequireConfiguration().show_cab_dialog);
}

bool CCorvaneDlg::Cancelled() {
  MSG message;
  if (PeekMessageW(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE)) OnClose();
  return run_cancelled;
}

bool CCorvaneDlg::OnExecComponentBegin(const shared_any<Component>& component) {
  if (Cancelled()) return false;
  const bool result = PrepareComponent(component);
  install_component_dlg_.LoadComponent(configuration, component);
  return result;
}

bool CCorvaneDlg::OnExecComponentWait(const shared_any<Component>& component) {
  if (!IsNotSilent()) return true;
  const InstallConfiguration& current = RequireConfiguration();
  if (current.show_progress_dialog && component->show_progress_dialog) {
    install_component_dlg_.DoModal();
    LogLine({"--- Component ", component->LogName(), ": DIALOG CLOSED"});
  }
  return true;
}

bool CCorvaneDlg::OnExecComponentSuccess(const shared_any<Component>& component) {
  return !Cancelled() && ComponentSucceeded(component);
}

bool CCorvaneDlg::OnExecComponentError(const shared_any<Component>& component, const std::exception& error) {
  return !Cancelled() && ComponentFailed(component, error);
}

// --- Window --------------------------------------------------------------------------

bool CCorvaneDlg::OnInitDialog() {
  skip_ = Button(Item(IDC_SKIP).hwnd());
  install_ = Button(Item(IDC_INSTALL).hwnd());
  cancel_ = Button(Item(IDCANCEL).hwnd());
  message_ = Item(IDC_MESSAGE);
  banner_ = Item(IDC_BANNER);
  os_info_ = Item(IDC_OSINFO);
  components_list_.AttachList(Item(IDC_COMPONENTS_LIST).hwnd(), this, this);
  other_info_.AttachStatic(Item(IDC_OTHERINFO_LINK).hwnd());
  install_component_dlg_.set_parent(hwnd());

  window().SetIcons(icon_);
  os_info_.SetText(
      Concat({GetOperatingSystemDescription(), " (", ProcessorArchitectureName(GetProcessorArchitecture()), ")"}));
  if (!has_more) skip_.Show(false);

  LoadComponents();
  const InstallConfiguration& current = RequireConfiguration();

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

  AddUserControls();
  AfterLoad();
  // The default button took the focus.
  return false;
}

void CCorvaneDlg::ApplyPositions(const InstallConfiguration& current) {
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
  switch (current.GetDialogDefaultButton()) {
    case default_button_install:
      chosen = install_;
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
  if (!current.dialog_bitmap.empty() && FileExists(path)) {
    banner_bitmap_ = LoadBitmapFile(path);
  } else if (ResourceExists(GetInstanceHandle(), L"RES_BANNER", L"CUSTOM")) {
    banner_bitmap_ = LoadBitmapData(LoadResourceData(GetInstanceHandle(), L"CUSTOM", L"RES_BANNER"));
  } else {
    return;
  }
  // A banner drawn for 96 DPI keeps filling its place, which grew with the dialog.
  banner_bitmap_ = ScaleBitmapForDpi(std::move(banner_bitmap_), WindowDpi(hwnd()));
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
  // with this dialog as their callback, and logs, shows and records its own errors.
  Install(*this);
  skip_.Enable(true);
  cancel_.Enable(true);
  install_.Enable(true);
}

void CCorvaneDlg::OnSkip() { EndDialog(IDOK); }

void CCorvaneDlg::OnCancel() {
  RecordReturnCode(-2);
  EndDialog(IDCANCEL);
}

bool CCorvaneDlg::OnClose() {
  if (!run_cancelled) {
    run_cancelled = true;
    LogLine({"*** Run CANCELED by a close request"});
    RecordReturnCode(-2);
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
  CleanUp();
}

bool CCorvaneDlg::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message == WM_QUERYDRAGICON) {
    result = reinterpret_cast<LRESULT>(icon_);
    return true;
  }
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
