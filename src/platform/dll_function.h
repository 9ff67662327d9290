// One function of a DLL, looked up by name. Neither the module nor the function has
// to exist: no error is raised and the address stays null, so test it before calling.
// The module stays loaded as long as the wrapper lives.
#pragma once

#include <windows.h>

#include <string>

#include "platform/handles.h"

// A bare file name (no folder) is loaded from the system directory only, so that a
// DLL of the same name beside the executable or in the current folder is never used.
HMODULE LoadSystemLibrary(const std::wstring& file_name);

template <typename Signature>
class DllFunction {
 public:
  DllFunction(const std::wstring& dll_name, const char* function_name)
      : module_(LoadSystemLibrary(dll_name)) {
    if (module_) {
      address_ = reinterpret_cast<Signature*>(
          reinterpret_cast<void*>(GetProcAddress(module_.get(), function_name)));
    }
  }
  virtual ~DllFunction() = default;
  DllFunction(const DllFunction&) = delete;
  DllFunction& operator=(const DllFunction&) = delete;

  // Null when the module or the function was not found.
  virtual Signature* GetAddress() const { return address_; }

 private:
  ModuleHandle module_;
  Signature* address_ = nullptr;
};
