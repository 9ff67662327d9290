// SHA-256 digests over the system's CryptoAPI: of whole files, for checking fetched or
// extracted files before use, and of data as it streams past (the packer hashes each
// file while the cabinet writer reads it).
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstddef>
#include <string>

#include "platform/handles.h"

namespace handle_traits {

struct CryptProvider {
  using Type = HCRYPTPROV;
  static Type Invalid() { return 0; }
  static bool IsValid(Type h) { return h != 0; }
  static void Close(Type h) { CryptReleaseContext(h, 0); }
};
struct CryptHash {
  using Type = HCRYPTHASH;
  static Type Invalid() { return 0; }
  static bool IsValid(Type h) { return h != 0; }
  static void Close(Type h) { CryptDestroyHash(h); }
};

}  // namespace handle_traits

// One digest, fed in pieces. Failures throw with the failing call's name.
class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  // 64 lower-case hexadecimal digits. Ends the digest: Update may not follow.
  std::wstring HexDigest();

 private:
  ScopedObject<handle_traits::CryptProvider> provider_;
  ScopedObject<handle_traits::CryptHash> hash_;
};

// The SHA-256 of the whole file as 64 lower-case hexadecimal digits. Failures throw
// with the failing call's name, or with the path when the file cannot be opened or read.
std::wstring FileSha256(const std::wstring& path);
