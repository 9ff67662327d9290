// What a path leads to, whatever its spelling: for tools that must tell whether two
// paths name one file (corvane-pack's output among its inputs, links in a folder it
// packs). In a file of its own, so that a program that does not use it does not import
// the calls it makes.
#pragma once

#include <cstdint>
#include <string>

// Which file or folder a path names, whatever its spelling (letter case, "." and "..",
// short names, another hard link, links followed): the volume serial number and the
// file index, as GetFileInformationByHandle gives them.
struct FileIdentity {
  uint32_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity& other) const { return volume == other.volume && index == other.index; }
};
// False when nothing exists at the path (errors 2 and 3); any other failure throws.
bool GetFileIdentity(const std::wstring& path, FileIdentity& identity);
// The path of what |path| names once every link and junction on the way is followed,
// with the names as the file system stores them (GetFinalPathNameByHandleW, without
// its "\\?\" prefix). Throws naming the path when it cannot be opened.
std::wstring GetFinalPath(const std::wstring& path);
