#include "platform/common_controls.h"

#include <windows.h>

#include <commctrl.h>

#include "platform/dll_function.h"

bool InitCommonControlClasses() {
  // Once, on the user-interface thread; the module is never freed: its classes live as
  // long as it is loaded.
  static bool registered = false;
  if (!registered) {
    const auto init =
        ProcedureAddress<decltype(InitCommonControlsEx)>(LoadSystemLibrary(L"comctl32.dll"), "InitCommonControlsEx");
    const INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    registered = init && init(&classes);
  }
  return registered;
}
