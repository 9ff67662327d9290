#include "platform/hash.h"

#include <string>

#include "platform/error.h"

namespace {

const DWORD kBlockSize = 64 * 1024;
const DWORD kSha256Size = 32;

}  // namespace

Sha256::Sha256() {
  // PROV_RSA_AES is the provider type that offers SHA-256; no key container is needed.
  if (!CryptAcquireContextW(provider_.receive(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
    ThrowLastError({"CryptAcquireContextW"});
  }
  if (!CryptCreateHash(provider_.get(), CALG_SHA_256, 0, 0, hash_.receive())) ThrowLastError({"CryptCreateHash"});
}

void Sha256::Update(const void* data, size_t size) {
  const BYTE* bytes = static_cast<const BYTE*>(data);
  while (size > 0) {
    const DWORD piece = size < kBlockSize ? static_cast<DWORD>(size) : kBlockSize;
    if (!CryptHashData(hash_.get(), bytes, piece, 0)) ThrowLastError({"CryptHashData"});
    bytes += piece;
    size -= piece;
  }
}

std::wstring Sha256::HexDigest() {
  BYTE digest[kSha256Size] = {};
  DWORD size = kSha256Size;
  if (!CryptGetHashParam(hash_.get(), HP_HASHVAL, digest, &size, 0)) ThrowLastError({"CryptGetHashParam"});
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (DWORD i = 0; i < size; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 0x0F];
  }
  return text;
}

std::wstring FileSha256(const std::wstring& path) {
  Sha256 hash;
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) ThrowLastError({"Error opening \"", path, "\""});
  std::string block(kBlockSize, '\0');
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), &block[0], kBlockSize, &read, nullptr)) {
      ThrowLastError({"Error reading \"", path, "\""});
    }
    if (read == 0) break;
    hash.Update(block.data(), read);
  }
  return hash.HexDigest();
}
