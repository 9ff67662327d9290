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

// The module and the address, whatever the signature: one copy of the code for all.
class DllProcedure {
 public:
  DllProcedure(const std::wstring& dll_name, const char* function_name);
  DllProcedure(const DllProcedure&) = delete;
  DllProcedure& operator=(const DllProcedure&) = delete;

 protected:
  void* address() const { return address_; }

 private:
  ModuleHandle module_;
  void* address_ = nullptr;
};

template <typename Signature>
class DllFunction : private DllProcedure {
 public:
  DllFunction(const std::wstring& dll_name, const char* function_name) : DllProcedure(dll_name, function_name) {}

  // Null when the module or the function was not found.
  Signature* GetAddress() const { return reinterpret_cast<Signature*>(address()); }
};
