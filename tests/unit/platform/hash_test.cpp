#include "platform/hash.h"

#include <gtest/gtest.h>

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

TEST_F(HashTest, UnreadableFilesNameThePath) {
  const std::wstring missing = root_ + L"\\missing.bin";
  const std::wstring message = ErrorOf([&] { FileSha256(missing); });
  EXPECT_NE(message.find(L"Error opening \"" + missing + L"\""), std::wstring::npos) << WideToAnsi(message);
  EXPECT_NE(ErrorOf([&] { FileSha256(root_); }).find(L"Error opening \"" + root_ + L"\""), std::wstring::npos);
}

}  // namespace
