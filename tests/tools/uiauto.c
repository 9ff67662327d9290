/* Test-side UI automation for a process under test, by process id:
     uiauto PID wait [TIMEOUT_MS]   prints the first visible top-level window as JSON
     uiauto PID press TEXT          presses the button with that caption in it
     uiauto PID gone [TIMEOUT_MS]   waits until it has no visible window; prints elapsed ms
   The JSON holds the window's class, caption, static texts, button captions, the
   captions of checked buttons and the entries of list and combo boxes (in z order);
   output is UTF-8. Exit code 0 on success, 2 on a time-out, 1 on other errors. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

typedef struct {
  DWORD pid;
  HWND found;
} FindState;

static BOOL CALLBACK FindTopLevel(HWND window, LPARAM param) {
  FindState* state = (FindState*)param;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == state->pid && IsWindowVisible(window)) {
    state->found = window;
    return FALSE;
  }
  return TRUE;
}

static HWND FindWindowOf(DWORD pid) {
  FindState state = {pid, NULL};
  EnumWindows(FindTopLevel, (LPARAM)&state);
  return state.found;
}

static HWND WaitWindow(DWORD pid, DWORD timeout) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND window = FindWindowOf(pid);
    if (window != NULL) return window;
    if (GetTickCount() - start >= timeout) return NULL;
    Sleep(50);
  }
}

/* Text of a window in another process; WM_GETTEXT is marshalled across processes. */
static void WindowText(HWND window, wchar_t* buffer, int size) {
  DWORD_PTR copied = 0;
  buffer[0] = L'\0';
  if (!SendMessageTimeoutW(window, WM_GETTEXT, (WPARAM)size, (LPARAM)buffer, SMTO_ABORTIFHUNG, 2000, &copied)) {
    buffer[0] = L'\0';
  }
  buffer[size - 1] = L'\0';
}

static void PutUtf8(const wchar_t* text) {
  char buffer[16384];
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof(buffer), NULL, NULL);
  if (length > 1) fwrite(buffer, 1, (size_t)(length - 1), stdout);
}

static void PutJsonString(const wchar_t* text) {
  wchar_t escaped[16384];
  size_t out = 0;
  escaped[out++] = L'"';
  for (; *text && out < 16370; ++text) {
    if (*text == L'"' || *text == L'\\') {
      escaped[out++] = L'\\';
      escaped[out++] = *text;
    } else if (*text < 0x20) {
      out += (size_t)swprintf(escaped + out, 8, L"\\u%04x", (unsigned)*text);
    } else {
      escaped[out++] = *text;
    }
  }
  escaped[out++] = L'"';
  escaped[out] = L'\0';
  PutUtf8(escaped);
}

typedef struct {
  int statics;
  int buttons;
  int checked;
  int items;
  int pass; /* 0: statics, 1: buttons, 2: checked buttons, 3: list entries */
} DumpState;

/* The entries of a list or combo box; the system marshals these texts across processes. */
static void DumpItems(HWND list, int is_combo, DumpState* state) {
  UINT count_message = is_combo ? CB_GETCOUNT : LB_GETCOUNT;
  UINT length_message = is_combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  UINT text_message = is_combo ? CB_GETLBTEXT : LB_GETTEXT;
  LRESULT count = SendMessageW(list, count_message, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[1024];
    LRESULT length = SendMessageW(list, length_message, (WPARAM)i, 0);
    if (length < 0 || length >= 1024) continue;
    text[0] = L'\0';
    SendMessageW(list, text_message, (WPARAM)i, (LPARAM)text);
    text[1023] = L'\0';
    if (state->items++ > 0) fputs(", ", stdout);
    PutJsonString(text);
  }
}

static BOOL CALLBACK DumpChild(HWND child, LPARAM param) {
  DumpState* state = (DumpState*)param;
  wchar_t class_name[64];
  wchar_t text[8192];
  GetClassNameW(child, class_name, 64);
  int is_button = _wcsicmp(class_name, L"Button") == 0;
  int is_static = _wcsicmp(class_name, L"Static") == 0;
  if (state->pass == 3) {
    int is_combo = _wcsicmp(class_name, L"ComboBox") == 0;
    if (is_combo || _wcsicmp(class_name, L"ListBox") == 0) DumpItems(child, is_combo, state);
    return TRUE;
  }
  if ((state->pass == 0 && !is_static) || (state->pass >= 1 && !is_button)) return TRUE;
  if (!IsWindowVisible(child)) return TRUE;
  if (state->pass == 2 && SendMessageW(child, BM_GETCHECK, 0, 0) != BST_CHECKED) return TRUE;
  WindowText(child, text, 8192);
  if (text[0] == L'\0') return TRUE;
  int* count = state->pass == 0 ? &state->statics : state->pass == 1 ? &state->buttons : &state->checked;
  if ((*count)++ > 0) fputs(", ", stdout);
  PutJsonString(text);
  return TRUE;
}

static void Dump(HWND window) {
  wchar_t class_name[64];
  wchar_t caption[1024];
  GetClassNameW(window, class_name, 64);
  WindowText(window, caption, 1024);
  DumpState state = {0, 0, 0, 0, 0};
  fputs("{\"class\": ", stdout);
  PutJsonString(class_name);
  fputs(", \"caption\": ", stdout);
  PutJsonString(caption);
  fputs(", \"texts\": [", stdout);
  EnumChildWindows(window, DumpChild, (LPARAM)&state);
  fputs("], \"buttons\": [", stdout);
  state.pass = 1;
  EnumChildWindows(window, DumpChild, (LPARAM)&state);
  fputs("], \"checked\": [", stdout);
  state.pass = 2;
  EnumChildWindows(window, DumpChild, (LPARAM)&state);
  fputs("], \"items\": [", stdout);
  state.pass = 3;
  EnumChildWindows(window, DumpChild, (LPARAM)&state);
  fputs("]}\n", stdout);
}

typedef struct {
  const wchar_t* wanted;
  HWND found;
} PressState;

/* Compares captions with the mnemonic ampersands removed. */
static BOOL CALLBACK FindButton(HWND child, LPARAM param) {
  PressState* state = (PressState*)param;
  wchar_t class_name[64];
  wchar_t text[1024];
  wchar_t plain[1024];
  GetClassNameW(child, class_name, 64);
  if (_wcsicmp(class_name, L"Button") != 0) return TRUE;
  WindowText(child, text, 1024);
  size_t out = 0;
  for (const wchar_t* c = text; *c && out < 1023; ++c) {
    if (*c != L'&') plain[out++] = *c;
  }
  plain[out] = L'\0';
  if (wcscmp(plain, state->wanted) == 0) {
    state->found = child;
    return FALSE;
  }
  return TRUE;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    fputs("usage: uiauto PID wait|press|gone [ARG]\n", stderr);
    return 1;
  }
  DWORD pid = (DWORD)wcstoul(argv[1], NULL, 10);
  const wchar_t* action = argv[2];
  DWORD timeout = (argc > 3) ? (DWORD)wcstoul(argv[3], NULL, 10) : 10000;
  if (wcscmp(action, L"wait") == 0) {
    HWND window = WaitWindow(pid, timeout);
    if (window == NULL) return 2;
    Sleep(100); /* let the dialog create its controls */
    Dump(window);
    return 0;
  }
  if (wcscmp(action, L"press") == 0 && argc > 3) {
    HWND window = WaitWindow(pid, 10000);
    if (window == NULL) return 2;
    PressState state = {argv[3], NULL};
    EnumChildWindows(window, FindButton, (LPARAM)&state);
    if (state.found == NULL) return 1;
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(state.found), BN_CLICKED), (LPARAM)state.found);
    return 0;
  }
  if (wcscmp(action, L"gone") == 0) {
    DWORD start = GetTickCount();
    while (FindWindowOf(pid) != NULL) {
      if (GetTickCount() - start >= timeout) return 2;
      Sleep(25);
    }
    printf("%lu\n", GetTickCount() - start);
    return 0;
  }
  fputs("unknown action\n", stderr);
  return 1;
}
