// The running Windows version, locale and processor, and the filters over them.
#pragma once

#include <cstdint>
#include <string>

// The display name of the running system, as the log banners print it.
std::wstring GetOperatingSystemDescription();

// The code of the running system, detected afresh on every call (-1 is "not set").
int32_t GetOperatingSystem();
