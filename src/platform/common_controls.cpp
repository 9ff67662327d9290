#include "platform/common_controls.h"

#include <windows.h>

#include <commctrl.h>

#include "platform/dll_function.h"

bool InitCommonControlClasses() {
  // The module stays loaded for the process: its classes live as long as it does.
  static const DllFunction<decltype(InitCommonControlsEx)> init{L"comctl32.dll", "InitCommonControlsEx"};
  static const bool registered = [] {
    const INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    return init.GetAddress() && init.GetAddress()(&classes);
  }();
  return registered;
}
