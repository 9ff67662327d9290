#include "platform/os_info.h"

// Placeholder until operating-system detection lands.
std::wstring GetOperatingSystemDescription() { return L"Windows"; }

// Placeholder: Windows 7 until detection lands.
int32_t GetOperatingSystem() { return 120; }
