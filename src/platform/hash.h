// File digests over the system's CryptoAPI, for checking fetched files before use.
#pragma once

#include <string>

// The SHA-256 of the whole file as 64 lower-case hexadecimal digits. Failures throw
// with the failing call's name, or with the path when the file cannot be opened or read.
std::wstring FileSha256(const std::wstring& path);
