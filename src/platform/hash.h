// SHA-256 digests: of whole files, for checking fetched or extracted files before use,
// and of data as it streams past (the packer hashes each file while the cabinet writer
// reads it, the extraction each file while the decompressor writes it).
//
// The digest runs on the processor's SHA extensions when CPUID reports them (about ten
// times the speed of CryptoAPI under Wine), and on the system's CryptoAPI otherwise.
// Both give the same digest of the same bytes.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstddef>
#include <cstdint>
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

// One digest, fed in pieces of any size. Failures (CryptoAPI only) throw with the
// failing call's name.
class Sha256 {
 public:
  enum class Engine {
    kFastest,    // the SHA extensions where the processor has them, else CryptoAPI
    kCryptoApi,  // CryptoAPI whatever the processor
  };

  explicit Sha256(Engine engine = Engine::kFastest);
  void Update(const void* data, size_t size);
  // 64 lower-case hexadecimal digits. Ends the digest: Update may not follow.
  std::wstring HexDigest();

  // Whether this digest runs on the SHA extensions rather than CryptoAPI.
  bool uses_sha_extensions() const { return !hash_; }
  // Whether CPUID reports the SHA extensions and the SSSE3 and SSE4.1 they come with.
  static bool ProcessorHasShaExtensions();

 private:
  ScopedObject<handle_traits::CryptProvider> provider_;
  ScopedObject<handle_traits::CryptHash> hash_;
  // The SHA extensions' digest: the state, the bytes short of a whole block, and the count.
  uint32_t state_[8];
  uint8_t pending_[64];
  uint64_t length_ = 0;
};

// The SHA-256 of the whole file as 64 lower-case hexadecimal digits. Failures throw
// with the failing call's name, or with the path when the file cannot be opened or read.
std::wstring FileSha256(const std::wstring& path);
// The same of the open |file| (read access), read from its start; |path| names it in errors.
std::wstring FileSha256(HANDLE file, const std::wstring& path);
