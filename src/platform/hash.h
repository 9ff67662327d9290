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

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// A digest computed on a thread of its own while the caller goes on producing the bytes
// (the extraction, for large files). Update copies the bytes into a ring, a tenth of
// the cost of hashing them; the thread is woken only once a quarter of the ring is
// filled or the caller waits for the digest, and the caller waits only while the ring is
// full, because under Wine a wait or a wake costs more than hashing a few writes. One
// digest at a time, fed by one thread; on the SHA extensions only (whose digest cannot
// fail: there is no one on the thread to tell).
class Sha256Thread {
 public:
  // Starts the thread; throws when it cannot.
  Sha256Thread();
  // Forgets what is pending and ends the thread.
  ~Sha256Thread();
  Sha256Thread(const Sha256Thread&) = delete;
  Sha256Thread& operator=(const Sha256Thread&) = delete;

  // Starts a new digest; the last one's pending bytes are forgotten.
  void Begin();
  void Update(const void* data, size_t size);
  // Waits until every byte given has been hashed. Ends the digest.
  std::wstring HexDigest();
  // Forgets the bytes not hashed yet; waits at most for the piece being hashed.
  void Drop() { Settle(false); }

 private:
  void Run();
  // Waits until the ring is empty, dropping what the thread has not taken unless |keep|.
  void Settle(bool keep);
  // With the lock held: wakes the thread if it sleeps, and waits for it to take a piece.
  void WaitForHasher(std::unique_lock<std::mutex>& lock);

  std::unique_ptr<uint8_t[]> ring_;
  std::unique_ptr<Sha256> digest_;
  std::mutex lock_;
  std::condition_variable hasher_wake_;
  std::condition_variable writer_wake_;
  // Under the lock: bytes given and bytes hashed since the start (positions in the ring
  // modulo its size), the piece the thread is hashing outside the lock, who sleeps.
  size_t head_ = 0;
  size_t tail_ = 0;
  size_t in_flight_ = 0;
  bool hasher_idle_ = false;
  bool writer_waiting_ = false;
  bool quit_ = false;
  std::thread thread_;  // last: it starts once everything it uses is made
};

// The SHA-256 of the whole file as 64 lower-case hexadecimal digits. Failures throw
// with the failing call's name, or with the path when the file cannot be opened or read.
std::wstring FileSha256(const std::wstring& path);
// The same of the open |file| (read access), read from its start; |path| names it in errors.
std::wstring FileSha256(HANDLE file, const std::wstring& path);
