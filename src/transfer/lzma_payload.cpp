#include "transfer/lzma_payload.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "LzmaDec.h"
#include "platform/hash.h"
#include "platform/text.h"

namespace Cabinet {

namespace {

void* Allocate(ISzAllocPtr, size_t size) { return std::malloc(size); }
void Free(ISzAllocPtr, void* address) { std::free(address); }
const ISzAlloc kAllocator = {Allocate, Free};

// At most this much is decoded between two looks at progress and cancel.
const SizeT kPiece = 1 << 20;

template <typename T>
T Read(const BYTE* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

}  // namespace

bool IsLzmaPayload(const BYTE* data, DWORD size) {
  return size >= kPartHeaderSize && std::memcmp(data, kLzmaMagic, sizeof(kLzmaMagic)) == 0;
}

bool LzmaExtract::ExtractResource(HMODULE module, const std::wstring& first_name, const std::wstring& type,
                                  const std::wstring& target, void* user_data) {
  if (module == nullptr) module = GetModuleHandleW(nullptr);
  if (!BeginRun(target, user_data)) return false;

  // Where the input stands: the bytes left in the current part, the parts of the set one
  // after the other.
  const BYTE* input = nullptr;
  DWORD left = 0;
  uint32_t part = 0;
  uint32_t parts = 1;
  uint64_t consumed = 0;
  auto fail = [this](int code, const std::wstring& detail) {
    SetError(code, 0, detail);
    return false;
  };
  auto open_next_part = [&]() {
    ++part;
    const std::wstring name =
        part == 1 ? first_name : Concat({first_name.substr(0, first_name.size() - 5), NumberText(part), ".CAB"});
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (!FindResourceBlock(module, name, type, data, size)) return fail(kResourceNotFound, name);
    if (!IsLzmaPayload(data, size) || Read<uint32_t>(data + 4) != part) return fail(kNotACabinet, name);
    input = data + kPartHeaderSize;
    left = size - kPartHeaderSize;
    return true;
  };
  if (!open_next_part()) return false;
  const BYTE* header = input;
  if (left < kHeaderSize) return fail(kCorruptStream, first_name);
  if (Read<uint16_t>(header) != kLzmaFormatVersion) return fail(kUnknownVersion, first_name);
  parts = Read<uint32_t>(header + 4);
  const uint64_t packed = Read<uint64_t>(header + 8);
  const uint64_t unpacked = Read<uint64_t>(header + 16);
  const uint32_t table_size = Read<uint32_t>(header + 24);
  input += kHeaderSize;
  left -= kHeaderSize;

  CLzmaDec decoder;
  LzmaDec_Construct(&decoder);
  const SRes allocated = LzmaDec_Allocate(&decoder, header + 28, LZMA_PROPS_SIZE, &kAllocator);
  if (allocated != SZ_OK) return fail(allocated == SZ_ERROR_MEM ? kAllocationFailed : kCorruptStream, first_name);
  struct Release {
    CLzmaDec* decoder;
    ~Release() { LzmaDec_Free(decoder, &kAllocator); }
  } release{&decoder};
  LzmaDec_Init(&decoder);

  // Decodes |count| bytes into |into| or the output (neither: a file the callback
  // skipped); false with the error record set, naming |what| when the stream is damaged.
  auto decode = [&](uint64_t count, BYTE* into, Output* output, const std::wstring& what) {
    while (count > 0) {
      if (IsAbortRequested()) return fail(kUserAbort, std::wstring());
      if (decoder.dicPos == decoder.dicBufSize) decoder.dicPos = 0;
      const SizeT start = decoder.dicPos;
      SizeT limit = decoder.dicBufSize - start;
      if (limit > kPiece) limit = kPiece;
      if (limit > count) limit = static_cast<SizeT>(count);
      SizeT taken = left;
      ELzmaStatus status;
      const SRes result = LzmaDec_DecodeToDic(&decoder, start + limit, input, &taken, LZMA_FINISH_ANY, &status);
      input += taken;
      left -= static_cast<DWORD>(taken);
      consumed += taken;
      const DWORD produced = static_cast<DWORD>(decoder.dicPos - start);
      count -= produced;
      if (into != nullptr) {
        std::memcpy(into, decoder.dic + start, produced);
        into += produced;
      }
      if (output != nullptr && produced != 0 && !WriteOutput(*output, decoder.dic + start, produced)) return false;
      // No progress with input left, or the parts run out: the stream is not what the header says.
      if (result != SZ_OK || consumed > packed ||
          (produced == 0 && taken == 0 && (left != 0 || part >= parts || !open_next_part()))) {
        return last_error().code != kSuccess && result == SZ_OK ? false : fail(kCorruptStream, what);
      }
    }
    return true;
  };

  // The table first, whole and matching its digest, before anything is written.
  const std::wstring table_text = L"the file table";
  if (table_size < 4 || table_size > unpacked) return fail(kCorruptStream, table_text);
  std::vector<BYTE> table(table_size);
  if (!decode(table_size, table.data(), nullptr, table_text)) return false;
  Sha256 hash;
  hash.Update(table.data(), table.size());
  const BYTE* const end = table.data() + table.size();
  // The entry at |at|, which moves past it; false when the table ends first.
  auto next_entry = [&](const BYTE*& at, FileInfo& info, FILETIME& time) {
    if (end - at < 18 || end - at - 18 < Read<uint16_t>(at + 16)) return false;
    info.size = Read<uint32_t>(at);
    info.attributes = static_cast<uint16_t>(Read<uint32_t>(at + 4) & 0x27);
    time.dwLowDateTime = Read<uint32_t>(at + 8);
    time.dwHighDateTime = Read<uint32_t>(at + 12);
    const uint16_t length = Read<uint16_t>(at + 16);
    info.cabinet_path = Utf8ToWide(std::string(reinterpret_cast<const char*>(at + 18), length));
    at += 18 + length;
    return true;
  };
  const uint32_t count = Read<uint32_t>(table.data());
  FileInfo info;
  FILETIME time;
  const BYTE* at = table.data() + 4;
  uint64_t total = table_size;
  bool whole = hash.HexDigest() == Utf8ToWide(std::string(reinterpret_cast<const char*>(header + 36), 64));
  for (uint32_t i = 0; whole && i < count; ++i) {
    whole = next_entry(at, info, time);
    total += info.size;
  }
  if (!whole || at != end || total != unpacked) return fail(kCorruptStream, table_text);

  at = table.data() + 4;
  for (uint32_t i = 0; i < count; ++i) {
    next_entry(at, info, time);
    const uint32_t size = info.size;
    const std::wstring path = info.cabinet_path;
    bool skipped = false;
    std::unique_ptr<Output> output = BeginFile(std::move(info), skipped);
    if (!output && !skipped) return false;
    // A callback's throw (a cancel) leaves no part of the file behind.
    struct Remove {
      LzmaExtract* self;
      std::unique_ptr<Output>& output;
      ~Remove() {
        if (output) self->Discard(*output);
      }
    } remove{this, output};
    if (!decode(size, nullptr, output.get(), path)) return false;
    if (output && !FinishFile(std::move(output), &time)) return false;
  }
  // Nothing may be left over: a longer stream is not the one the header describes.
  return consumed == packed && left == 0 && part == parts ? true : fail(kCorruptStream, L"the end of the stream");
}

}  // namespace Cabinet
