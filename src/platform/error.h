// The system's one error type: a std::exception carrying a message in the ANSI code
// page, caught as std::exception. Messages are composed as wide text; these helpers
// cross the border. (Not std::runtime_error: its copy-on-write string would bring a
// second string implementation of libstdc++ into the program.)
#pragma once

#include <exception>
#include <string>

#include "platform/text.h"

[[noreturn]] void ThrowError(const std::wstring& message);
// The same for a message made of pieces (Concat, text.h): ThrowError({"Invalid id: ", id}).
[[noreturn]] void ThrowError(TextPieces pieces);
// A message that is already narrow text in the ANSI code page.
[[noreturn]] void ThrowError(std::string message);
// Throws LastErrorText(context); read the last error before anything can change it.
[[noreturn]] void ThrowLastError(const std::wstring& context);
// The same with a context made of pieces, joined after the last error is read.
[[noreturn]] void ThrowLastError(TextPieces context);
// The message of a caught exception as wide text.
std::wstring ErrorText(const std::exception& error);
