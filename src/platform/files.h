// Files, paths, directories and GUID text. Failures throw with the operation and the path.
#pragma once

#include <string>

std::wstring GetModulePath();
std::wstring GetDirectoryPart(const std::wstring& path);
std::wstring GetFileNamePart(const std::wstring& path);
std::wstring CombinePath(const std::wstring& directory, const std::wstring& relative);
std::wstring GetTemporaryDirectory();
std::wstring CollapseBackslashes(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
// Creates the path with its missing parents; returns the outermost directory it created.
std::wstring CreateDirectories(const std::wstring& path);
std::wstring NewGuidString();
