// One function of a DLL, looked up by name. Neither the module nor the function has
// to exist: no error is raised and the address stays null, so test it before calling
// (or Require it). The module stays loaded as long as the wrapper lives.
#pragma once

#include <windows.h>

#include <string>

#include "platform/handles.h"

// Limits where DLLs are looked for, for the rest of the process, to the system folder
// (SetDefaultDllDirectories, looked up at run time); where Windows lacks it (XP, Vista,
// Windows 7 without KB2533623) at least the current folder is taken out of the search.
// The program calls it before anything else runs: a DLL loaded later, and every DLL that
// one imports, then never comes from the folder setup.exe was started from.
void LimitDllSearchToSystemFolder();

// A bare file name (no folder) is loaded from the system folder only, so that a DLL of
// the same name beside the executable or in the current folder is never used; a DLL the
// manifest's activation context redirects (comctl32 version 6) comes from there, as
// Windows looks there before any folder.
HMODULE LoadSystemLibrary(const std::wstring& file_name);

// |name| in |module| as a function of |Signature|, for a module that stays loaded (one
// every process has, such as kernel32, or one kept for the process); null when the
// module is null or lacks the function.
template <typename Signature>
Signature* ProcedureAddress(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Signature*>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// The module and the address, whatever the signature: one copy of the code for all.
class DllProcedure {
 public:
  DllProcedure(const std::wstring& dll_name, const char* function_name);
  DllProcedure(const DllProcedure&) = delete;
  DllProcedure& operator=(const DllProcedure&) = delete;

 protected:
  void* address() const { return address_; }
  // The address; throws "0x8007007f - <context>: <system text>" when there is none.
  void* RequireAddress(const std::wstring& context) const;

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
  // The address, or the error of a missing procedure with |context|.
  Signature* Require(const std::wstring& context) const {
    return reinterpret_cast<Signature*>(RequireAddress(context));
  }
};

// The one instance of |Api|, a struct of DllFunctions, made when first asked for and kept
// for the process: its DLLs are loaded once, on the first call that needs them.
template <typename Api>
const Api& LoadedOnce() {
  static const Api api;
  return api;
}
