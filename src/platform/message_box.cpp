/*
 * Shows a message box according to the UI level, with a timeout at the basic level. There
 * ShowMessageBox sets a CBT hook for its own thread; the hook catches the box's activation and
 * starts a worker, which ends the box unless the wake event comes first. All three share one
 * TimeoutState on ShowMessageBox's stack, so the worker is joined before that function returns
 * normally.
 */
#include "platform/message_box.h"

#include <windows.h>

#include <atomic>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/text.h"

namespace {

constexpr DWORD kTimeoutMilliseconds = 2500;
// Lies outside the button identifiers and fits an int, so a timeout cannot be confused with an
// answer.
constexpr INT_PTR kTimedOut = 0xFFFFFF;

// The basic level's self-closing box: the hook learns the box's window when it is
// activated and starts the timeout worker; the worker ends the box unless woken first.
struct TimeoutState {
  HookHandle hook;
  std::atomic<HWND> window{nullptr};
  KernelHandle wake;
  KernelHandle worker;
  // A failure inside the hook cannot be thrown through the system's callback;
  // it is raised once the box has returned.
  std::wstring error;
};

// A hook callback receives no caller data, so the state is reached through this global; that is
// why only one box may be up at a time.
TimeoutState* g_timeout = nullptr;

bool g_title_set = false;
std::wstring g_title;

DWORD WINAPI TimeoutWorker(void* parameter) {
  auto* state = static_cast<TimeoutState*>(parameter);
  if (WaitForSingleObject(state->wake.get(), kTimeoutMilliseconds) == WAIT_TIMEOUT) {
    // Null means that the box has already returned and ShowMessageBox has cleared the window, so
    // there is nothing to end.
    HWND window = state->window.exchange(nullptr);
    if (window != nullptr && IsWindow(window)) EndDialog(window, kTimedOut);
  }
  return 0;
}

LRESULT CALLBACK CbtHook(int code, WPARAM wparam, LPARAM /*lparam*/) {
  TimeoutState* state = g_timeout;
  if (code == HCBT_ACTIVATE && state != nullptr && state->hook) {
    state->window = reinterpret_cast<HWND>(wparam);
    // Unhooking at the first activation keeps later ones from starting another worker. release()
    // empties the owner first, so the hook is not removed a second time on destruction.
    if (!UnhookWindowsHookEx(state->hook.release())) {
      state->error = LastErrorText(L"Error in UnhookWindowsHookEx");
      return 0;
    }
    state->worker.reset(CreateThread(nullptr, 0, TimeoutWorker, state, 0, nullptr));
    if (!state->worker) state->error = LastErrorText(L"Error starting timeout thread");
  }
  return 0;
}

std::wstring ApplicationTitle() {
  std::wstring name = GetFileNamePart(GetModulePath());
  // Only the last extension goes: "my.tool.exe" gives "my.tool".
  size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

int ShowModal(const std::wstring& text, unsigned type, unsigned help_id) {
  const std::wstring title = g_title_set ? g_title : ApplicationTitle();
  MSGBOXPARAMSW params = {};
  params.cbSize = sizeof(params);
  params.hwndOwner = GetActiveWindow();
  params.hInstance = GetModuleHandleW(nullptr);
  params.lpszText = text.c_str();
  params.lpszCaption = title.c_str();
  params.dwStyle = type;
  params.dwContextHelpId = help_id;
  return MessageBoxIndirectW(&params);
}

}  // namespace

void SetMessageBoxTitle(const std::wstring& title) {
  g_title = title;
  g_title_set = true;
}

int ShowMessageBox(InstallUILevel level, const std::wstring& text, unsigned type, int default_result,
                   unsigned help_id) {
  switch (level) {
    case InstallUILevelSilent:
      return default_result;
    case InstallUILevelBasic:
      break;
    default:
      return ShowModal(text, type, help_id);
  }

  TimeoutState state;
  state.wake.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!state.wake) ThrowLastError({"Error starting timeout thread"});
  state.hook.reset(SetWindowsHookExW(WH_CBT, CbtHook, nullptr, GetCurrentThreadId()));
  if (!state.hook) ThrowLastError({"Error setting CBT hook"});
  g_timeout = &state;
  int result = ShowModal(text, type, help_id);
  g_timeout = nullptr;
  state.window = nullptr;
  // Wakes the worker before joining it; otherwise an early answer would still wait out the 2500
  // ms. The join has no limit because the worker uses state, which dies with this frame.
  SetEvent(state.wake.get());
  if (state.worker) WaitForSingleObject(state.worker.get(), INFINITE);
  // A hook failure takes precedence over the answer, even if the user pressed a button.
  if (!state.error.empty()) ThrowError(state.error);
  if (result == kTimedOut) return default_result;
  if (result == 0) ThrowError("Not enough memory to display the message box.");
  return result;
}
