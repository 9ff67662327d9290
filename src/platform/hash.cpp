#include "platform/hash.h"

#include <windows.h>
#include <wincrypt.h>

#include "platform/error.h"
#include "platform/handles.h"

namespace {

namespace handle_traits_crypt {

struct Provider {
  using Type = HCRYPTPROV;
  static Type Invalid() { return 0; }
  static bool IsValid(Type h) { return h != 0; }
  static void Close(Type h) { CryptReleaseContext(h, 0); }
};
struct Hash {
  using Type = HCRYPTHASH;
  static Type Invalid() { return 0; }
  static bool IsValid(Type h) { return h != 0; }
  static void Close(Type h) { CryptDestroyHash(h); }
};

}  // namespace handle_traits_crypt

using ProviderHandle = ScopedObject<handle_traits_crypt::Provider>;
using HashHandle = ScopedObject<handle_traits_crypt::Hash>;

const DWORD kBlockSize = 64 * 1024;
const DWORD kSha256Size = 32;

}  // namespace

std::wstring FileSha256(const std::wstring& path) {
  // PROV_RSA_AES is the provider type that offers SHA-256; no key container is needed.
  ProviderHandle provider;
  if (!CryptAcquireContextW(provider.receive(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
    ThrowLastError(L"CryptAcquireContextW");
  }
  HashHandle hash;
  if (!CryptCreateHash(provider.get(), CALG_SHA_256, 0, 0, hash.receive())) ThrowLastError(L"CryptCreateHash");

  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) ThrowLastError(L"Error opening \"" + path + L"\"");
  std::string block(kBlockSize, '\0');
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), &block[0], kBlockSize, &read, nullptr)) {
      ThrowLastError(L"Error reading \"" + path + L"\"");
    }
    if (read == 0) break;
    if (!CryptHashData(hash.get(), reinterpret_cast<const BYTE*>(block.data()), read, 0)) {
      ThrowLastError(L"CryptHashData");
    }
  }

  BYTE digest[kSha256Size] = {};
  DWORD size = kSha256Size;
  if (!CryptGetHashParam(hash.get(), HP_HASHVAL, digest, &size, 0)) ThrowLastError(L"CryptGetHashParam");
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (DWORD i = 0; i < size; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0x0F];
  }
  return text;
}
