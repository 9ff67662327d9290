// Named mutexes, for telling processes of one program apart.
#pragma once

#include <string>

#include "platform/handles.h"

// Creates or opens the mutex |name| and takes it without waiting; one its last holder
// left without releasing is taken as well. Gives the held mutex, or an empty owner when
// another process holds it or keeps it from us. Throws LastErrorText of
// "CreateMutexW: <name>" or "WaitForSingleObject: <name>" on other failures.
KernelHandle TryTakeNamedMutex(const std::wstring& name);
