#include "platform/common_controls.h"

#include <windows.h>

#include <commctrl.h>

#include "platform/dll_function.h"

bool InitCommonControlClasses() {
  // Once, on the user-interface thread; the module is never freed: its classes live as
  // long as it is loaded.
  static bool registered = false;
  if (!registered) {
    const HMODULE comctl32 = LoadSystemLibrary(L"comctl32.dll");
    const auto init = comctl32 ? reinterpret_cast<decltype(InitCommonControlsEx)*>(
                                     reinterpret_cast<void*>(GetProcAddress(comctl32, "InitCommonControlsEx")))
                               : nullptr;
    const INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    registered = init && init(&classes);
  }
  return registered;
}
