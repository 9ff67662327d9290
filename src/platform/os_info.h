// The running Windows version, locale and processor, and the filters over them.
#pragma once

#include <string>

// The display name of the running system, as the log banners print it.
std::wstring GetOperatingSystemDescription();
