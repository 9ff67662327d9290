// The application object: the whole run happens in InitInstance, inside the modal
// windows it opens; ExitInstance writes the finish line and gives the exit code.
#pragma once

#include <cstdint>

#include "platform/handles.h"

class CCorvaneApp {
 public:
  // Always false: no message loop runs outside the modal dialogs.
  bool InitInstance();
  // The process exit code.
  int32_t ExitInstance();

  int32_t return_code() const { return return_code_; }

 private:
  void LogStartBanner();
  void RunMode();

  int32_t return_code_ = 0;
  // Held from the start of any mode but the help until the process ends.
  KernelHandle single_run_;
};
