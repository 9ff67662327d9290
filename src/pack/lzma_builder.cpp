#include "pack/lzma_builder.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "LzmaEnc.h"
#include "pack/file_stream.h"
#include "platform/error.h"
#include "platform/hash.h"
#include "platform/text.h"
#include "transfer/lzma_payload.h"

namespace pack {
namespace {

void* Allocate(ISzAllocPtr, size_t size) { return std::malloc(size); }
void Free(ISzAllocPtr, void* address) { std::free(address); }
const ISzAlloc kAllocator = {Allocate, Free};

// The largest dictionary: what the bootstrapper allocates to extract, at most.
const UInt32 kLargestDictionary = 64u << 20;

template <typename T>
void Put(std::vector<BYTE>& bytes, T value) {
  const BYTE* at = reinterpret_cast<const BYTE*>(&value);
  bytes.insert(bytes.end(), at, at + sizeof(T));
}

// What the encoder reads: the file table, then each source front to back, hashed as it
// is read. The encoder's match finder may call it from a thread of its own, one call at
// a time.
struct Source {
  ISeqInStream stream;
  const std::vector<BYTE>* table = nullptr;
  size_t table_at = 0;
  const std::vector<CabinetInput>* files = nullptr;
  const std::vector<WIN32_FILE_ATTRIBUTE_DATA>* found = nullptr;  // each file when the table was made
  size_t index = 0;
  std::unique_ptr<InputFile> file;
  uint64_t offset = 0;
  std::unique_ptr<Sha256> hash;
  std::vector<std::wstring> digests;
  std::wstring failure;  // the first failure, worded for the user
};

SRes ReadSource(ISeqInStreamPtr stream, void* buffer, size_t* size) {
  Source& self = *const_cast<Source*>(reinterpret_cast<const Source*>(stream));
  const size_t wanted = *size;
  *size = 0;
  try {
    if (self.table_at < self.table->size()) {
      *size = wanted < self.table->size() - self.table_at ? wanted : self.table->size() - self.table_at;
      std::memcpy(buffer, self.table->data() + self.table_at, *size);
      self.table_at += *size;
      return SZ_OK;
    }
    while (self.index < self.files->size()) {
      const std::wstring& path = (*self.files)[self.index].source;
      const WIN32_FILE_ATTRIBUTE_DATA& found = (*self.found)[self.index];
      if (!self.file) {
        self.file.reset(new InputFile(path));
        self.hash.reset(new Sha256());
        self.offset = 0;
      }
      const uint64_t remaining = found.nFileSizeLow - self.offset;
      if (remaining == 0) {
        // The table holds the size and date the file had when packing began.
        WIN32_FILE_ATTRIBUTE_DATA now;
        if (self.file->size() != found.nFileSizeLow ||
            !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &now) ||
            now.nFileSizeLow != found.nFileSizeLow || now.nFileSizeHigh != 0 ||
            CompareFileTime(&now.ftLastWriteTime, &found.ftLastWriteTime) != 0) {
          ThrowError({path, " changed while it was packed"});
        }
        self.digests.push_back(self.hash->HexDigest());
        self.file.reset();
        ++self.index;
        continue;
      }
      const size_t length = wanted < remaining ? wanted : static_cast<size_t>(remaining);
      self.file->ReadAt(self.offset, buffer, length);
      self.hash->Update(buffer, length);
      self.offset += length;
      *size = length;
      return SZ_OK;
    }
    return SZ_OK;  // nothing more: the end of the input
  } catch (const std::exception& error) {
    if (self.failure.empty()) self.failure = ErrorText(error);
    return SZ_ERROR_READ;
  }
}

// Where the encoder writes: the stream file of the work folder.
struct Sink {
  ISeqOutStream stream;
  OutputFile* file = nullptr;
  uint64_t written = 0;
  std::wstring failure;
};

size_t WriteSink(ISeqOutStreamPtr stream, const void* data, size_t size) {
  Sink& self = *const_cast<Sink*>(reinterpret_cast<const Sink*>(stream));
  try {
    self.file->Write(data, size);
    self.written += size;
    return size;
  } catch (const std::exception& error) {
    if (self.failure.empty()) self.failure = ErrorText(error);
    return 0;
  }
}

struct EncoderOwner {
  CLzmaEncHandle encoder;
  ~EncoderOwner() {
    if (encoder != nullptr) LzmaEnc_Destroy(encoder, &kAllocator, &kAllocator);
  }
};

}  // namespace

BuiltSet BuildLzmaSet(const std::vector<CabinetInput>& files, const std::function<std::wstring(unsigned)>& name_of,
                      uint32_t part_limit, const std::wstring& work_folder, uint64_t latest_time) {
  const std::wstring first_name = name_of(1);
  auto fail = [&](const std::wstring& text) { ThrowError({"Error building cabinet '", first_name, "': ", text}); };

  // The table: what each file is, as the bootstrapper will write it.
  std::vector<BYTE> table;
  std::vector<WIN32_FILE_ATTRIBUTE_DATA> found(files.size());
  Put<uint32_t>(table, static_cast<uint32_t>(files.size()));
  uint64_t unpacked = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    WIN32_FILE_ATTRIBUTE_DATA& data = found[i];
    if (!GetFileAttributesExW(files[i].source.c_str(), GetFileExInfoStandard, &data)) {
      ThrowLastError({"Error opening \"", files[i].source, "\""});
    }
    if (data.nFileSizeHigh != 0) fail(Concat({files[i].source, " is 4 GB or larger"}));
    const std::string name = WideToUtf8(files[i].target);
    // The table gives a name's length in 16 bits; a longer one would leave it damaged.
    if (name.size() > 0xFFFF) ThrowError(L"Target path too long: " + files[i].target);
    Put<uint32_t>(table, data.nFileSizeLow);
    Put<uint32_t>(table, data.dwFileAttributes & 0x27);
    Put<uint64_t>(table, PackedWriteTime(data.ftLastWriteTime, latest_time));
    Put<uint16_t>(table, static_cast<uint16_t>(name.size()));
    table.insert(table.end(), name.begin(), name.end());
    unpacked += data.nFileSizeLow;
  }
  unpacked += table.size();
  Sha256 table_hash;
  table_hash.Update(table.data(), table.size());
  const std::string table_digest = WideToAnsi(table_hash.HexDigest());

  // One solid stream, its dictionary no larger than the payload.
  CLzmaEncProps properties;
  LzmaEncProps_Init(&properties);
  properties.level = 9;
  properties.dictSize = kLargestDictionary;
  properties.reduceSize = unpacked;
  properties.numThreads = 2;
  EncoderOwner owner{LzmaEnc_Create(&kAllocator)};
  if (owner.encoder == nullptr || LzmaEnc_SetProps(owner.encoder, &properties) != SZ_OK) fail(L"out of memory");
  Byte encoded_properties[LZMA_PROPS_SIZE];
  SizeT properties_size = LZMA_PROPS_SIZE;
  LzmaEnc_WriteProperties(owner.encoder, encoded_properties, &properties_size);
  Source source;
  source.stream.Read = ReadSource;
  source.table = &table;
  source.files = &files;
  source.found = &found;
  Sink sink;
  sink.stream.Write = WriteSink;
  const std::wstring stream_path = Concat({work_folder, "\\", first_name, ".lzma"});
  SRes result = SZ_OK;
  {
    OutputFile stream_file(stream_path);
    sink.file = &stream_file;
    result = LzmaEnc_Encode(owner.encoder, &sink.stream, &source.stream, nullptr, &kAllocator, &kAllocator);
    if (result == SZ_OK) stream_file.Flush();
  }
  if (result != SZ_OK || source.digests.size() != files.size()) {
    fail(!source.failure.empty()  ? source.failure
         : !sink.failure.empty()  ? sink.failure
         : result == SZ_ERROR_MEM ? std::wstring(L"out of memory")
                                  : Concat({"the LZMA encoder failed with error ", NumberText(result)}));
  }

  // The parts, each at most the limit with its header.
  const uint64_t packed = sink.written;
  const uint64_t first_room = part_limit - Cabinet::kPartHeaderSize - Cabinet::kHeaderSize;
  const uint64_t other_room = part_limit - Cabinet::kPartHeaderSize;
  const uint32_t parts =
      packed <= first_room ? 1 : static_cast<uint32_t>(1 + (packed - first_room + other_room - 1) / other_room);
  std::vector<BYTE> header;
  Put<uint16_t>(header, Cabinet::kLzmaFormatVersion);
  Put<uint16_t>(header, 0);
  Put<uint32_t>(header, parts);
  Put<uint64_t>(header, packed);
  Put<uint64_t>(header, unpacked);
  Put<uint32_t>(header, static_cast<uint32_t>(table.size()));
  header.insert(header.end(), encoded_properties, encoded_properties + LZMA_PROPS_SIZE);
  header.resize(header.size() + 3);
  header.insert(header.end(), table_digest.begin(), table_digest.end());

  BuiltSet result_set;
  result_set.sha256 = source.digests;
  const InputFile stream(stream_path);
  uint64_t at = 0;
  for (uint32_t n = 1; n <= parts; ++n) {
    const std::wstring name = name_of(n);
    const std::wstring path = Concat({work_folder, "\\", name});
    OutputFile part(path);
    std::vector<BYTE> start(Cabinet::kLzmaMagic, Cabinet::kLzmaMagic + sizeof(Cabinet::kLzmaMagic));
    Put<uint32_t>(start, n);
    if (n == 1) start.insert(start.end(), header.begin(), header.end());
    part.Write(start.data(), start.size());
    const uint64_t room = n == 1 ? first_room : other_room;
    const uint64_t length = packed - at < room ? packed - at : room;
    ReadPieces(stream, at, length, [&part](const unsigned char* data, size_t count) { part.Write(data, count); });
    part.Flush();
    at += length;
    result_set.cabinets.push_back(BuiltCabinet{name, path, static_cast<uint32_t>(start.size() + length)});
  }
  return result_set;
}

}  // namespace pack
