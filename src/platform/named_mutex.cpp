#include "platform/named_mutex.h"

#include <windows.h>

#include "platform/error.h"

KernelHandle TryTakeNamedMutex(const std::wstring& name) {
  KernelHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex) {
    // The name exists under rights that keep us out: a process of another account holds it.
    if (GetLastError() == ERROR_ACCESS_DENIED) return KernelHandle();
    ThrowLastError({"CreateMutexW: ", name});
  }
  switch (WaitForSingleObject(mutex.get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      return mutex;
    case WAIT_TIMEOUT:
      return KernelHandle();
    default:
      ThrowLastError({"WaitForSingleObject: ", name});
  }
}
