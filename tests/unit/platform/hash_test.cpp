#include "platform/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/text.h"
#include "test_support.h"

namespace {

class HashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = GetTemporaryDirectory() + L"corvane-hash-" + NewGuidString();
    CreateDirectories(root_);
  }
  void TearDown() override { DeleteDirectory(root_, kDeleteAll); }
  std::wstring Write(const std::wstring& name, const ByteBuffer& data) const {
    const std::wstring path = root_ + L"\\" + name;
    WriteWholeFile(path, data);
    return path;
  }
  std::wstring root_;
};

TEST_F(HashTest, KnownDigests) {
  EXPECT_EQ(FileSha256(Write(L"empty", ByteBuffer())),
            L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(FileSha256(Write(L"abc", ByteBuffer{'a', 'b', 'c'})),
            L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Many read blocks and a short last one; a non-repeating pattern so that a lost or
  // repeated block changes the digest. Value from Python's hashlib for the same bytes.
  ByteBuffer big(3 * 1024 * 1024 + 7);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>((i * 31 + i / 257) & 0xFF);
  EXPECT_EQ(FileSha256(Write(L"big", big)), L"a6f71bbf87cdfa80257772ec0c49ad0e154eed199ac80795712b6ff26b7e982b");
}

std::wstring Digest(Sha256::Engine engine, const std::string& data) {
  Sha256 hash(engine);
  hash.Update(data.data(), data.size());
  return hash.HexDigest();
}

TEST(Sha256Engines, ChoiceFollowsTheProcessor) {
  EXPECT_EQ(Sha256::ProcessorHasShaExtensions(), Sha256().uses_sha_extensions());
  EXPECT_FALSE(Sha256(Sha256::Engine::kCryptoApi).uses_sha_extensions());
  // Without them every comparison below is CryptoAPI against itself: say so.
  if (!Sha256::ProcessorHasShaExtensions()) std::printf("note: no SHA extensions; CryptoAPI checked alone\n");
}

TEST(Sha256Engines, PublishedVectors) {
  // FIPS 180-2's examples: one block, the padding spilling into a second, two blocks,
  // and a million bytes.
  struct Case {
    std::string message;
    const wchar_t* digest;
  } cases[] = {
      {"", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       L"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrs"
       "tu",
       L"cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), L"cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (Sha256::Engine engine : {Sha256::Engine::kFastest, Sha256::Engine::kCryptoApi}) {
    for (const Case& c : cases) {
      EXPECT_EQ(c.digest, Digest(engine, c.message)) << c.message.size() << " bytes, engine " << int(engine);
    }
  }
}

TEST(Sha256Engines, AgreeOnAnyLengthFedInAnyPieces) {
  // Lengths around the padding's edges (55/56 bytes leave room for the length or not)
  // and the block's, and a large one; the fast digest fed in pieces of odd sizes, so
  // that blocks straddle Update calls and start at unaligned addresses.
  std::string data(3 * 1024 * 1024 + 13, '\0');
  uint32_t seed = 12345;
  for (char& c : data) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  const size_t pieces[] = {1, 63, 7, 64, 65, 3, 128, 4093, 200003};
  for (size_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 127u, 128u, 129u, 1000u, 70001u,
                        static_cast<unsigned>(data.size())}) {
    const std::string message = data.substr(data.size() - length);
    Sha256 fed;
    for (size_t offset = 0, i = 0; offset < length; ++i) {
      const size_t piece = std::min(pieces[i % 9], length - offset);
      fed.Update(message.data() + offset, piece);
      offset += piece;
    }
    EXPECT_EQ(Digest(Sha256::Engine::kCryptoApi, message), fed.HexDigest()) << length << " bytes";
  }
}

namespace {

// Calls |call|(|argument|) with the stack pointer |offset| bytes short of a 16-byte
// boundary at the call: Win32 callers (cabinet.dll's callbacks among them) promise only 4.
void CallWithStackOffset(void (*call)(void*), void* argument, unsigned offset) {
  asm volatile(
      "movl %%esp, %%ebx\n\t"
      "andl $-16, %%esp\n\t"
      "subl %%ecx, %%esp\n\t"
      "subl $12, %%esp\n\t"
      "pushl %%edi\n\t"
      "call *%%esi\n\t"
      "movl %%ebx, %%esp\n\t"
      : "+c"(offset), "+S"(call), "+D"(argument)
      :
      : "eax", "edx", "ebx", "memory", "cc");
}

// The digest lives outside the misaligned frame: only the work runs on it.
struct DigestJob {
  std::string data;
  std::unique_ptr<Sha256> hash;
};

void Digest(void* argument) {
  auto* job = static_cast<DigestJob*>(argument);
  job->hash->Update(job->data.data(), job->data.size());
}

}  // namespace

TEST(Sha256Engines, RunOnAStackThatIsOnlyFourByteAligned) {
  DigestJob job{std::string(100000, 'x'), std::unique_ptr<Sha256>(new Sha256())};
  Digest(&job);
  const std::wstring expected = job.hash->HexDigest();
  for (unsigned offset : {0u, 4u, 8u, 12u}) {
    job.hash.reset(new Sha256());
    CallWithStackOffset(Digest, &job, offset);
    EXPECT_EQ(expected, job.hash->HexDigest()) << "stack " << offset << " bytes off";
  }
}

TEST_F(HashTest, UnreadableFilesNameThePath) {
  const std::wstring missing = root_ + L"\\missing.bin";
  const std::wstring message = ErrorOf([&] { FileSha256(missing); });
  EXPECT_NE(message.find(L"Error opening \"" + missing + L"\""), std::wstring::npos) << WideToAnsi(message);
  EXPECT_NE(ErrorOf([&] { FileSha256(root_); }).find(L"Error opening \"" + root_ + L"\""), std::wstring::npos);
}

}  // namespace
