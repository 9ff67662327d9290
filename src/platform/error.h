// The system's one error type: std::runtime_error carrying a message in the ANSI
// code page. Messages are composed as wide text; these two helpers cross the border.
#pragma once

#include <exception>
#include <string>

[[noreturn]] void ThrowError(const std::wstring& message);
// Throws LastErrorText(context); read the last error before anything can change it.
[[noreturn]] void ThrowLastError(const std::wstring& context);
// The message of a caught exception as wide text.
std::wstring ErrorText(const std::exception& error);
