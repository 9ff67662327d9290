#include "platform/hash.h"

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/files.h"

namespace {

const DWORD kBlockSize = 64 * 1024;
const DWORD kSha256Size = 32;

// The alignment is required: the compression loop reads four constants at a time with
// _mm_load_si128, which faults on an address that is not a multiple of 16.
alignas(16) const uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Runs |blocks| 64-byte blocks through the state. Only called when CPUID reports the
// extensions. Its own stack alignment: Win32 callers (cabinet.dll's among them) promise
// 4 bytes, and the vectors spilled here need 16. The message schedule runs interleaved
// with the rounds, as the fast implementations do: each group's words are finished
// between the two halves of the group before (sha256msg2), and their first step starts
// three groups ahead (sha256msg1), so the rounds never wait for the schedule. The loop
// over the sixteen groups is unrolled, which keeps the four groups of words in registers.
__attribute__((target("sha,sse4.1,ssse3"), force_align_arg_pointer, noinline)) void CompressWithShaExtensions(
    uint32_t* state, const uint8_t* data, size_t blocks) {
  const __m128i byte_order = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The instructions hold the state as ABEF and CDGH.
  const __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    // Group g of four message words at w[g % 4]; a slot holds the first step of a later
    // group once the words it held are no longer needed.
    __m128i w[4];
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
      if (g < 4) {
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byte_order);
      }
      const __m128i sums =
          _mm_add_epi32(w[g & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * g)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sums);
      if (g >= 3 && g < 15) {
        const int next = (g + 1) & 3;
        w[next] = _mm_sha256msg2_epu32(_mm_add_epi32(w[next], _mm_alignr_epi8(w[g & 3], w[(g + 3) & 3], 4)), w[g & 3]);
      }
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sums, 0x0E));
      if (g >= 1 && g < 13) w[(g + 3) & 3] = _mm_sha256msg1_epu32(w[(g + 3) & 3], w[g & 3]);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace

bool Sha256::ProcessorHasShaExtensions() {
  // Asked once: in a virtual machine every CPUID leaves to the hypervisor, and an
  // extraction makes a digest per file. Threads that race here find the same answer.
  static std::atomic<int> known{0};  // 0 not asked yet, 1 no, 2 yes
  if (known.load(std::memory_order_relaxed) == 0) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    const bool has = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3) != 0 && (c & bit_SSE4_1) != 0 &&
                     __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA) != 0;
    known.store(has ? 2 : 1, std::memory_order_relaxed);
  }
  return known.load(std::memory_order_relaxed) == 2;
}

Sha256::Sha256(Engine engine)
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {
  if (engine == Engine::kFastest && ProcessorHasShaExtensions()) return;
  // PROV_RSA_AES is the provider type that offers SHA-256; no key container is needed.
  if (!CryptAcquireContextW(provider_.receive(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
    ThrowLastError({"CryptAcquireContextW"});
  }
  // hash_ is declared after provider_, so it is destroyed first, while its provider is still open.
  if (!CryptCreateHash(provider_.get(), CALG_SHA_256, 0, 0, hash_.receive())) ThrowLastError({"CryptCreateHash"});
}

void Sha256::Update(const void* data, size_t size) {
  const BYTE* bytes = static_cast<const BYTE*>(data);
  if (hash_) {
    while (size > 0) {
      // CryptHashData takes a DWORD count; capping each piece at 64 KB keeps the cast lossless for
      // every size.
      const DWORD piece = size < kBlockSize ? static_cast<DWORD>(size) : kBlockSize;
      if (!CryptHashData(hash_.get(), bytes, piece, 0)) ThrowLastError({"CryptHashData"});
      bytes += piece;
      size -= piece;
    }
    return;
  }
  // An empty call may carry a null pointer, which memcpy must not receive even for zero bytes.
  if (size == 0) return;
  // Taken before length_ grows. With 100 bytes already seen and 50 arriving, used is 36: 28 bytes
  // complete the pending block and the last 22 start the next one.
  const size_t used = length_ % 64;
  length_ += size;
  if (used != 0) {
    const size_t taken = size < 64 - used ? size : 64 - used;
    std::memcpy(pending_ + used, bytes, taken);
    if (used + taken < 64) return;
    CompressWithShaExtensions(state_, pending_, 1);
    bytes += taken;
    size -= taken;
  }
  if (size >= 64) CompressWithShaExtensions(state_, bytes, size / 64);
  std::memcpy(pending_, bytes + size / 64 * 64, size % 64);
}

// Call it once: on the processor path the padding is compressed into state_ itself.
std::wstring Sha256::HexDigest() {
  BYTE digest[kSha256Size] = {};
  if (hash_) {
    DWORD size = kSha256Size;
    if (!CryptGetHashParam(hash_.get(), HP_HASHVAL, digest, &size, 0)) ThrowLastError({"CryptGetHashParam"});
  } else {
    // The end mark, zeros up to the last 8 bytes of a block, and the length in bits.
    uint8_t tail[128] = {};
    const size_t used = length_ % 64;
    std::memcpy(tail, pending_, used);
    tail[used] = 0x80;
    // The mark and the 8-byte length need 9 bytes. With 55 bytes pending they just fit one block;
    // with 56 a second is needed. For a 3-byte message the length is 24 bits, so tail[63] is 0x18.
    const size_t size = used < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i) tail[size - 1 - i] = static_cast<uint8_t>((length_ * 8) >> (8 * i));
    CompressWithShaExtensions(state_, tail, size / 64);
    for (DWORD i = 0; i < kSha256Size; ++i) digest[i] = static_cast<BYTE>(state_[i / 4] >> (24 - 8 * (i % 4)));
  }
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (BYTE byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

namespace {

// A power of two, so that positions stay right in the ring when they wrap around.
const size_t kRingSize = 2 << 20;
// Filled this far, the ring wakes the thread, which then takes everything there is.
const size_t kWakeAt = kRingSize / 4;
// What the thread hashes between two looks at the ring.
const size_t kPiece = 256 << 10;

}  // namespace

Sha256Thread::Sha256Thread() : ring_(new uint8_t[kRingSize]), thread_([this] { Run(); }) {}

Sha256Thread::~Sha256Thread() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    quit_ = true;
    hasher_idle_ = false;
  }
  hasher_wake_.notify_one();
  thread_.join();
}

void Sha256Thread::Begin() {
  Drop();
  digest_.reset(new Sha256());
}

void Sha256Thread::Update(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::unique_lock<std::mutex> lock(lock_);
  while (size > 0) {
    while (head_ - tail_ == kRingSize) WaitForHasher(lock);
    const size_t offset = head_ % kRingSize;
    const size_t piece = std::min({size, kRingSize - (head_ - tail_), kRingSize - offset});
    // The thread reads only below head_: the copy needs no lock.
    lock.unlock();
    std::memcpy(ring_.get() + offset, bytes, piece);
    lock.lock();
    head_ += piece;
    bytes += piece;
    size -= piece;
    if (hasher_idle_ && head_ - tail_ >= kWakeAt) {
      hasher_idle_ = false;
      hasher_wake_.notify_one();
    }
  }
}

std::wstring Sha256Thread::HexDigest() {
  Settle(true);
  return digest_->HexDigest();
}

void Sha256Thread::Settle(bool keep) {
  std::unique_lock<std::mutex> lock(lock_);
  if (!keep) head_ = tail_ + in_flight_;
  while (tail_ != head_) WaitForHasher(lock);
}

void Sha256Thread::WaitForHasher(std::unique_lock<std::mutex>& lock) {
  if (hasher_idle_) {
    hasher_idle_ = false;
    hasher_wake_.notify_one();
  }
  writer_waiting_ = true;
  writer_wake_.wait(lock);
}

void Sha256Thread::Run() {
  std::unique_lock<std::mutex> lock(lock_);
  while (!quit_) {
    if (head_ == tail_) {
      hasher_idle_ = true;
      while (hasher_idle_) hasher_wake_.wait(lock);
      continue;
    }
    const size_t offset = tail_ % kRingSize;
    const size_t piece = std::min({head_ - tail_, kPiece, kRingSize - offset});
    Sha256* digest = digest_.get();
    in_flight_ = piece;
    lock.unlock();
    digest->Update(ring_.get() + offset, piece);
    lock.lock();
    tail_ += piece;
    in_flight_ = 0;
    if (writer_waiting_) {
      writer_waiting_ = false;
      writer_wake_.notify_one();
    }
  }
}

std::wstring FileSha256(const std::wstring& path) {
  FileHandle file = OpenFileAt(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (!file) ThrowLastError({"Error opening \"", path, "\""});
  return FileSha256(file.get(), path);
}

std::wstring FileSha256(HANDLE file, const std::wstring& path) {
  Sha256 hash;
  std::string block(kBlockSize, '\0');
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0) ThrowLastError({"Error reading \"", path, "\""});
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, &block[0], kBlockSize, &read, nullptr)) ThrowLastError({"Error reading \"", path, "\""});
    if (read == 0) break;
    hash.Update(block.data(), read);
  }
  return hash.HexDigest();
}
