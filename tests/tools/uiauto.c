/* Test-side UI automation for a process under test, by process id:
     uiauto PID wait [TIMEOUT_MS]   prints the first visible top-level window as JSON
     uiauto PID press TEXT          presses the button with that caption in it
     uiauto PID gone [TIMEOUT_MS]   waits until it has no visible window; prints elapsed ms
     uiauto PID list                prints the items of its first list box as JSON
     uiauto PID dblclick INDEX [ctrl|shift]  double-clicks that list item
     uiauto PID settext INDEX TEXT  sets the text of its INDEX-th edit control
     uiauto PID click TEXT          clicks (BM_CLICK) the button with that caption
     uiauto PID select INDEX        selects that entry of its first combo box
     uiauto PID windows             prints the classes of all its visible top-level windows
     uiauto PID send CAPTION WHAT   posts to its visible top-level window of that caption
                                    what WHAT delivers: wmclose (WM_CLOSE, what taskkill
                                    sends), box (the close box), altf4, escape or enter
                                    (the keys)
     uiauto PID watch               until the process ends, polls its top-level windows
                                    every 10 ms; prints the captions of those seen visible
   The JSON holds the window's class, caption, static texts, button captions, the
   captions of checked buttons, the entries of list and combo boxes (in z order), and
   the captions of the default button and of the focused window. A list item holds its
   text and, when the list answers the check-list state query, its check and enabled
   states. Output is UTF-8. Exit code 0 on success, 2 on a time-out, 1 on other errors. */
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

/* Every visible top-level window, in z order, not only the first. */
static BOOL CALLBACK PutTopLevelClass(HWND window, LPARAM param) {
  FindState* state = (FindState*)param;
  DWORD pid = 0;
  wchar_t class_name[64];
  GetWindowThreadProcessId(window, &pid);
  if (pid != state->pid || !IsWindowVisible(window)) return TRUE;
  GetClassNameW(window, class_name, 64);
  if (state->found != NULL) fputs(", ", stdout);
  state->found = window;
  PutJsonString(class_name);
  return TRUE;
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

static void PutCaptionOf(HWND control) {
  wchar_t text[1024] = L"";
  if (control != NULL) WindowText(control, text, 1024);
  PutJsonString(text);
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
  fputs("], \"default\": ", stdout);
  DWORD_PTR id = 0;
  SendMessageTimeoutW(window, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, 2000, &id);
  PutCaptionOf(HIWORD(id) == DC_HASDEFID ? GetDlgItem(window, LOWORD(id)) : NULL);
  GUITHREADINFO info;
  ZeroMemory(&info, sizeof(info));
  info.cbSize = sizeof(info);
  GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info);
  fputs(", \"focus\": ", stdout);
  PutCaptionOf(info.hwndFocus);
  fputs("}\n", stdout);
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

typedef struct {
  const wchar_t* class_name;
  int wanted;
  int seen;
  HWND found;
} NthState;

/* The INDEX-th child of a class, in enumeration order. */
static BOOL CALLBACK FindNth(HWND child, LPARAM param) {
  NthState* state = (NthState*)param;
  wchar_t class_name[64];
  GetClassNameW(child, class_name, 64);
  if (_wcsicmp(class_name, state->class_name) != 0) return TRUE;
  if (state->seen++ == state->wanted) {
    state->found = child;
    return FALSE;
  }
  return TRUE;
}

static HWND NthChild(HWND window, const wchar_t* class_name, int index) {
  NthState state = {class_name, index, 0, NULL};
  EnumChildWindows(window, FindNth, (LPARAM)&state);
  return state.found;
}

static int DumpItemStates(HWND list) {
  UINT state_query = RegisterWindowMessageW(L"Corvane.CheckListItemState");
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count)) return 1;
  fputs("[", stdout);
  for (int i = 0; i < (int)count; ++i) {
    wchar_t text[4096] = L"";
    DWORD_PTR length = 0, bits = 0;
    SendMessageTimeoutW(list, LB_GETTEXTLEN, (WPARAM)i, 0, SMTO_ABORTIFHUNG, 2000, &length);
    if (length < 4096) SendMessageTimeoutW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, &length);
    fputs(i ? ", {\"text\": " : "{\"text\": ", stdout);
    PutJsonString(text);
    if (SendMessageTimeoutW(list, state_query, (WPARAM)i, 0, SMTO_ABORTIFHUNG, 2000, &bits) && (LONG_PTR)bits >= 0) {
      printf(", \"checked\": %s, \"enabled\": %s", (bits & 1) ? "true" : "false", (bits & 2) ? "true" : "false");
    }
    fputs("}", stdout);
  }
  fputs("]\n", stdout);
  return 0;
}

/* The double-click lands in the middle of the item's text, right of a check box. */
static int DoubleClick(HWND list, int index, const wchar_t* modifier) {
  DWORD_PTR height = 0, top = 0;
  SendMessageTimeoutW(list, LB_GETITEMHEIGHT, 0, 0, SMTO_ABORTIFHUNG, 2000, &height);
  SendMessageTimeoutW(list, LB_GETTOPINDEX, 0, 0, SMTO_ABORTIFHUNG, 2000, &top);
  int y = (index - (int)top) * (int)height + (int)height / 2;
  WPARAM keys = MK_LBUTTON;
  if (modifier != NULL && wcscmp(modifier, L"ctrl") == 0) keys |= MK_CONTROL;
  if (modifier != NULL && wcscmp(modifier, L"shift") == 0) keys |= MK_SHIFT;
  PostMessageW(list, WM_LBUTTONDBLCLK, keys, MAKELPARAM(40, y));
  PostMessageW(list, WM_LBUTTONUP, keys & ~(WPARAM)MK_LBUTTON, MAKELPARAM(40, y));
  return 0;
}

typedef struct {
  DWORD pid;
  const wchar_t* caption;
  HWND found;
} CaptionState;

/* Whether the window is a visible one of the process; its caption when it is. */
static int VisibleCaption(HWND window, DWORD pid, wchar_t* caption, int size) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != pid || !IsWindowVisible(window)) return 0;
  WindowText(window, caption, size);
  return 1;
}

static BOOL CALLBACK FindCaption(HWND window, LPARAM param) {
  CaptionState* state = (CaptionState*)param;
  wchar_t caption[1024];
  if (!VisibleCaption(window, state->pid, caption, 1024) || wcscmp(caption, state->caption) != 0) return TRUE;
  state->found = window;
  return FALSE;
}

/* Posts what a way of closing a window, or a key, delivers to it; the keys go through
   the dialog's own key handling (IsDialogMessage, DefWindowProc's Alt+F4). */
static int SendToWindow(DWORD pid, const wchar_t* caption, const wchar_t* how) {
  CaptionState state = {pid, caption, NULL};
  DWORD start = GetTickCount();
  while (EnumWindows(FindCaption, (LPARAM)&state), state.found == NULL) {
    if (GetTickCount() - start >= 10000) return 2;
    Sleep(50);
  }
  if (wcscmp(how, L"wmclose") == 0) return PostMessageW(state.found, WM_CLOSE, 0, 0) ? 0 : 1;
  if (wcscmp(how, L"box") == 0) return PostMessageW(state.found, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
  if (wcscmp(how, L"altf4") == 0) return PostMessageW(state.found, WM_SYSKEYDOWN, VK_F4, 0x20000001) ? 0 : 1;
  if (wcscmp(how, L"escape") == 0) return PostMessageW(state.found, WM_KEYDOWN, VK_ESCAPE, 1) ? 0 : 1;
  if (wcscmp(how, L"enter") == 0) return PostMessageW(state.found, WM_KEYDOWN, VK_RETURN, 1) ? 0 : 1;
  return 1;
}

typedef struct {
  DWORD pid;
  HWND windows[16];
  wchar_t seen[16][256];
  int count;
} WatchState;

/* One entry per window; a window read while it is being destroyed answers with no
   caption, so the first caption it gave is kept. */
static BOOL CALLBACK NoteVisible(HWND window, LPARAM param) {
  WatchState* state = (WatchState*)param;
  wchar_t caption[256];
  if (!VisibleCaption(window, state->pid, caption, 256)) return TRUE;
  int i = 0;
  while (i < state->count && state->windows[i] != window) ++i;
  if (i == 16) return TRUE;
  if (i == state->count) {
    state->windows[state->count++] = window;
    state->seen[i][0] = L'\0';
  }
  if (state->seen[i][0] == L'\0') wcscpy(state->seen[i], caption);
  return TRUE;
}

static int Watch(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == NULL) return 1;
  WatchState state;
  state.pid = pid;
  state.count = 0;
  do {
    EnumWindows(NoteVisible, (LPARAM)&state);
  } while (WaitForSingleObject(process, 10) == WAIT_TIMEOUT);
  CloseHandle(process);
  fputs("[", stdout);
  for (int i = 0; i < state.count; ++i) {
    if (i > 0) fputs(", ", stdout);
    PutJsonString(state.seen[i]);
  }
  fputs("]\n", stdout);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    fputs("usage: uiauto PID wait|press|gone|list|dblclick|settext|click|select|windows|send|watch [ARG...]\n", stderr);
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
  if (wcscmp(action, L"click") == 0 && argc > 3) {
    HWND window = WaitWindow(pid, 10000);
    if (window == NULL) return 2;
    PressState state = {argv[3], NULL};
    EnumChildWindows(window, FindButton, (LPARAM)&state);
    if (state.found == NULL) return 1;
    PostMessageW(state.found, BM_CLICK, 0, 0);
    return 0;
  }
  if ((wcscmp(action, L"list") == 0) || (wcscmp(action, L"dblclick") == 0 && argc > 3) ||
      (wcscmp(action, L"settext") == 0 && argc > 4)) {
    HWND window = WaitWindow(pid, 10000);
    if (window == NULL) return 2;
    if (wcscmp(action, L"settext") == 0) {
      HWND edit = NthChild(window, L"Edit", _wtoi(argv[3]));
      if (edit == NULL) return 1;
      DWORD_PTR done = 0;
      return SendMessageTimeoutW(edit, WM_SETTEXT, 0, (LPARAM)argv[4], SMTO_ABORTIFHUNG, 2000, &done) ? 0 : 1;
    }
    HWND list = NthChild(window, L"ListBox", 0);
    if (list == NULL) return 1;
    if (wcscmp(action, L"list") == 0) return DumpItemStates(list);
    return DoubleClick(list, _wtoi(argv[3]), argc > 4 ? argv[4] : NULL);
  }
  if (wcscmp(action, L"select") == 0 && argc > 3) {
    HWND window = WaitWindow(pid, 10000);
    if (window == NULL) return 2;
    HWND combo = NthChild(window, L"ComboBox", 0);
    if (combo == NULL) return 1;
    DWORD_PTR selected = 0;
    if (!SendMessageTimeoutW(combo, CB_SETCURSEL, (WPARAM)_wtoi(argv[3]), 0, SMTO_ABORTIFHUNG, 2000, &selected))
      return 1;
    return (LONG_PTR)selected == _wtoi(argv[3]) ? 0 : 1;
  }
  if (wcscmp(action, L"windows") == 0) {
    FindState state = {pid, NULL};
    fputs("[", stdout);
    EnumWindows(PutTopLevelClass, (LPARAM)&state);
    fputs("]\n", stdout);
    return 0;
  }
  if (wcscmp(action, L"send") == 0 && argc > 4) return SendToWindow(pid, argv[3], argv[4]);
  if (wcscmp(action, L"watch") == 0) return Watch(pid);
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
