#include "platform/os_info.h"

// Placeholder until operating-system detection lands.
std::wstring GetOperatingSystemDescription() { return L"Windows"; }
