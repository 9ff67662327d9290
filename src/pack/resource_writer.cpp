#include "pack/resource_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "pack/file_stream.h"
#include "platform/error.h"
#include "platform/text.h"

namespace pack {
namespace {

const WORD kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
const wchar_t* const kCustomNames[] = {L"RES_CONFIGURATION", L"RES_CAB_LIST", L"RES_CAB_SHA256", L"RES_BANNER",
                                       L"RES_SPLASH"};
// More leaves than any bootstrapper has: a table beyond it is damaged.
const size_t kMaximumResources = 65536;
// Two gigabytes. A size or offset below it fits uint32_t with the top bit to spare, which the
// casts after each check rely on.
const uint64_t kMaximumImage = 0x80000000ull;

// PE header fields, by offset from the start of their header (the same for PE32 and PE32+).
const uint32_t kFileSectionCount = 2, kFileTimeStamp = 4, kFileSymbolTable = 8, kFileSymbolCount = 12,
               kFileOptionalSize = 16, kFileCharacteristics = 18;
const uint32_t kOptInitializedData = 8, kOptSectionAlignment = 32, kOptFileAlignment = 36, kOptImageSize = 56,
               kOptHeadersSize = 60, kOptChecksum = 64;
const uint32_t kSectionVirtualSize = 8, kSectionAddress = 12, kSectionRawSize = 16, kSectionRawOffset = 20,
               kSectionHeaderSize = 40;
const int kResourceDirectory = 2, kSecurityDirectory = 4, kRelocationDirectory = 5;

// Copies through memcpy because a header offset need not be aligned. Neither this nor Get32 and
// Set32 check bounds: the caller must have shown that the buffer reaches that far.
uint16_t Get16(const ByteBuffer& data, size_t offset) {
  uint16_t value;
  std::memcpy(&value, &data[offset], sizeof(value));
  return value;
}
uint32_t Get32(const ByteBuffer& data, size_t offset) {
  uint32_t value;
  std::memcpy(&value, &data[offset], sizeof(value));
  return value;
}
void Set32(ByteBuffer& data, size_t offset, uint32_t value) { std::memcpy(&data[offset], &value, sizeof(value)); }
// Appends the low byte first, the order PE files use: 0x1234 becomes 34 12.
void Put16(ByteBuffer& data, uint16_t value) {
  data.push_back(static_cast<unsigned char>(value & 0xFF));
  data.push_back(static_cast<unsigned char>(value >> 8));
}
void Put32(ByteBuffer& data, uint32_t value) {
  Put16(data, static_cast<uint16_t>(value & 0xFFFF));
  Put16(data, static_cast<uint16_t>(value >> 16));
}

// Rounds up to a multiple of the alignment, which must not be 0: 1000 on 512 gives 1511 / 512 = 2,
// so 1024. The 64-bit type keeps the addition from wrapping for sizes near 4 GB.
uint64_t AlignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

std::wstring Upper(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// A name or type is a number ("#<n>") or text; numbers sort after texts, as the loader's
// search expects, texts by their characters.
struct NameKey {
  bool numeric = false;
  uint32_t id = 0;
  std::wstring text;

  // "#10" becomes the number 10. A lone "#", "#12a" and "#70000" stay text, the last because it
  // exceeds 0xFFFF. At most six characters are accepted, enough for "#65535", so the conversion
  // cannot overflow.
  explicit NameKey(const std::wstring& name) {
    numeric = name.size() > 1 && name[0] == L'#' && name.find_first_not_of(L"0123456789", 1) == std::wstring::npos &&
              name.size() <= 6;
    if (numeric) {
      id = static_cast<uint32_t>(std::wcstoul(name.c_str() + 1, nullptr, 10));
      numeric = id <= 0xFFFF;
    }
    if (!numeric) text = name;
  }
  // The maps in PlanSection iterate in this order, and the directory header there states the count
  // of texts before the count of numbers. Changing the order would make those counts describe the
  // wrong entries and break the loader's search.
  bool operator<(const NameKey& other) const {
    if (numeric != other.numeric) return !numeric;
    return numeric ? id < other.id : text < other.text;
  }
};

// Content of an earlier pack, which the new one replaces as a whole.
bool IsPackedContent(const std::wstring& type, const std::wstring& name) {
  if (type == L"RES_CAB") return true;
  return type == L"CUSTOM" && IsPackedCustomName(name);
}

// The checksum of the optional header: 16-bit words added with their carries folded
// in, the checksum field itself as 0, plus the file's length.
class ImageChecksum {
 public:
  // Bytes are paired across calls: odd_ remembers that the low half of a word has been added and
  // the high half is due. So 0x34 in one call and 0x12 in the next still add 0x1234. Folding at
  // each high byte keeps sum_ far from overflowing 32 bits.
  void Add(const void* data, size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < count; ++i) {
      if (odd_) {
        sum_ += static_cast<uint32_t>(bytes[i]) << 8;
        sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
      } else {
        sum_ += bytes[i];
      }
      odd_ = !odd_;
    }
  }
  // Zeros add nothing but shift the bytes after them by one when their count is odd.
  void AddZeros(uint64_t count) {
    if (count % 2 != 0) odd_ = !odd_;
  }
  // The first fold can itself carry, as 0x1FFFF becomes 0x10000, so a second one is needed to get
  // down to 16 bits. The length is added afterwards and is not folded.
  uint32_t Finish(uint64_t length) {
    sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
    sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
    return sum_ + static_cast<uint32_t>(length);
  }

 private:
  uint32_t sum_ = 0;
  bool odd_ = false;
};

// The output with its checksum running along.
class ImageOutput {
 public:
  explicit ImageOutput(const std::wstring& path) : file_(path) {}
  void Write(const void* data, size_t count) {
    checksum_.Add(data, count);
    file_.Write(data, count);
  }
  void Write(const ByteBuffer& data) {
    if (!data.empty()) Write(data.data(), data.size());
  }
  // Does nothing when the position is already reached or passed, so callers must ask for ascending
  // positions. The checksum is told first, because the number of zeros is worked out from the file
  // position before writing moves it.
  void PadTo(uint64_t position) {
    if (position <= file_.position()) return;
    checksum_.AddZeros(position - file_.position());
    file_.WriteZeros(position - file_.position());
  }
  // Passes each piece through Write, so copied bytes enter the checksum and a large file needs no
  // buffer of its full size.
  void Copy(const InputFile& input, uint64_t offset, uint64_t count) {
    ReadPieces(input, offset, count, [this](const unsigned char* data, size_t length) { Write(data, length); });
  }
  uint64_t position() const { return file_.position(); }
  // Writes the checksum into the header at |offset| and flushes everything.
  void Finish(uint64_t offset) {
    // Patch goes to the file directly and bypasses the checksum, which has counted the field as
    // the zero that Commit put there. Nothing may be written after this, or the sum and the length
    // would no longer match the file.
    file_.Flush();
    const uint32_t checksum = checksum_.Finish(file_.position());
    file_.Patch(offset, &checksum, sizeof(checksum));
  }

 private:
  OutputFile file_;
  ImageChecksum checksum_;
};

// The template's resource table, read entry by entry (a packed template's section may
// hold gigabytes of cabinets, which are never read).
class TemplateResources {
 public:
  // Keeps references to the input, the headers and the layout, so all three must outlive the
  // reader. Offsets inside a resource table count from the start of its section, hence base_ as
  // the file position of offset 0 and limit_ as the number of bytes there.
  TemplateResources(const InputFile& input, const ByteBuffer& headers, const ResourceWriter::Layout& layout,
                    const std::wstring& invalid_prefix)
      : input_(input), headers_(headers), layout_(layout), invalid_prefix_(invalid_prefix) {
    const size_t section = layout.sections_offset + kSectionHeaderSize * layout.resource_section;
    base_ = Get32(headers, section + kSectionRawOffset);
    limit_ = Get32(headers, section + kSectionRawSize);
  }

  // Walks the three levels from the root at offset 0. In the first two the target must have its
  // top bit set, meaning another directory; in the third it must be clear, meaning a 16-byte data
  // entry. Just the location of the data is recorded, and Commit copies the bytes later.
  std::vector<ResourceWriter::Entry> Read() {
    std::vector<ResourceWriter::Entry> entries;
    for (const auto& type : Directory(0)) {
      for (const auto& name : Directory(Subdirectory(type.second))) {
        for (const auto& language : Directory(Subdirectory(name.second))) {
          if ((language.second & 0x80000000u) != 0) Damaged();
          // Directories may point at the same bytes more than once, so a small damaged table could
          // multiply into a huge number of leaves. This bound stops that.
          if (entries.size() >= kMaximumResources) Damaged();
          ResourceWriter::Entry entry;
          entry.type = type.first;
          entry.name = name.first;
          // Skips the "#" that NameOf puts before a number: "#1033" gives 1033.
          entry.language = static_cast<WORD>(std::wcstoul(language.first.c_str() + 1, nullptr, 10));
          // A data entry holds an address in the loaded image, not an offset in the section like
          // the other targets, so FileOffset has to translate it.
          const uint32_t rva = Read32(language.second), size = Read32(language.second + 4);
          entry.code_page = Read32(language.second + 8);
          entry.file = input_.path();
          entry.offset = FileOffset(rva, size);
          entry.size = size;
          entries.push_back(entry);
        }
      }
    }
    return entries;
  }

 private:
  [[noreturn]] void Damaged() const { ThrowError(invalid_prefix_ + L"its resource table is damaged"); }

  // Every offset taken from the table is checked here, or in a wider range check, before it is
  // used. The sum is made in 64 bits so that an offset near 4 GB cannot wrap round to a small one.
  uint32_t Read32(uint32_t offset) const {
    if (static_cast<uint64_t>(offset) + 4 > limit_) Damaged();
    uint32_t value;
    input_.ReadAt(base_ + offset, &value, sizeof(value));
    return value;
  }
  uint32_t Subdirectory(uint32_t target) const {
    if ((target & 0x80000000u) == 0) Damaged();
    return target & 0x7FFFFFFFu;
  }
  // The entries of the directory at |offset|: the name ("#<n>" for a number) and the target.
  std::vector<std::pair<std::wstring, uint32_t>> Directory(uint32_t offset) const {
    // The word at offset 12 holds the number of named entries in its low half and of numbered ones
    // in its high half. 0x00030002 means 2 + 3 = 5 entries, so the directory takes 16 + 8 * 5 = 56
    // bytes, which must lie inside the section before the loop starts.
    const uint32_t counts = Read32(offset + 12);
    const uint32_t count = (counts & 0xFFFF) + (counts >> 16);
    if (static_cast<uint64_t>(offset) + 16 + 8ull * count > limit_) Damaged();
    std::vector<std::pair<std::wstring, uint32_t>> entries;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t name = Read32(offset + 16 + 8 * i), target = Read32(offset + 20 + 8 * i);
      entries.emplace_back(NameOf(name), target);
    }
    return entries;
  }
  // With the top bit clear the field is the number itself. Otherwise the other 31 bits are the
  // offset of a string: a 16-bit count of characters, then the characters without a terminating
  // zero. They are read straight into the text, as wchar_t has 16 bits on Windows.
  std::wstring NameOf(uint32_t name) const {
    if ((name & 0x80000000u) == 0) return L"#" + NumberText(name & 0xFFFF);
    const uint32_t offset = name & 0x7FFFFFFFu;
    const uint32_t length = Read32(offset) & 0xFFFF;
    if (static_cast<uint64_t>(offset) + 2 + 2ull * length > limit_) Damaged();
    std::wstring text(length, L'\0');
    if (length > 0) input_.ReadAt(base_ + offset + 2, &text[0], 2 * length);
    return text;
  }
  // Where the data of |rva| and |size| lies in the file: wholly inside one section's data.
  uint64_t FileOffset(uint32_t rva, uint32_t size) const {
    for (uint16_t i = 0; i < layout_.section_count; ++i) {
      const size_t section = layout_.sections_offset + kSectionHeaderSize * i;
      const uint32_t address = Get32(headers_, section + kSectionAddress);
      const uint32_t raw_size = Get32(headers_, section + kSectionRawSize);
      if (rva >= address && static_cast<uint64_t>(rva) + size <= static_cast<uint64_t>(address) + raw_size) {
        return static_cast<uint64_t>(Get32(headers_, section + kSectionRawOffset)) + (rva - address);
      }
    }
    Damaged();
  }

  const InputFile& input_;
  const ByteBuffer& headers_;
  const ResourceWriter::Layout& layout_;
  std::wstring invalid_prefix_;
  uint64_t base_ = 0;
  uint32_t limit_ = 0;
};

// The new section's directory: everything before the data, and where each entry's data goes.
struct SectionPlan {
  ByteBuffer directory;
  // Points into the entries given to PlanSection, so that vector must not change while the plan is
  // in use. Item i belongs to offsets[i].
  std::vector<const ResourceWriter::Entry*> order;  // in the order of the data
  std::vector<uint32_t> offsets;                    // of each data, from the section's start
  uint64_t size = 0;
};

// Computes every size first, since directories refer forward to parts not yet written. One
// resource of type "RES_CAB", name "A" and one language needs three directories of 24 bytes, so
// its data entry is at 72 and the strings start at 88. They take 16 + 4 bytes and end at 108, so
// the data begins at 112.
SectionPlan PlanSection(const std::vector<ResourceWriter::Entry>& entries, uint32_t section_address) {
  std::map<NameKey, std::map<NameKey, std::map<WORD, const ResourceWriter::Entry*>>> tree;
  for (const ResourceWriter::Entry& entry : entries) {
    // The maps supply the sorted order the format demands. Of two entries equal in type, name and
    // language, the later one wins.
    tree[NameKey(entry.type)][NameKey(entry.name)][entry.language] = &entry;
  }

  // Sizes first: directories, then data entries, then strings, then the data.
  uint32_t directories = 16 + 8 * static_cast<uint32_t>(tree.size());
  size_t leaves = 0;
  for (const auto& type : tree) {
    directories += 16 + 8 * static_cast<uint32_t>(type.second.size());
    for (const auto& name : type.second) {
      directories += 16 + 8 * static_cast<uint32_t>(name.second.size());
      leaves += name.second.size();
    }
  }
  const uint32_t data_entries = directories;
  uint32_t strings = data_entries + 16 * static_cast<uint32_t>(leaves);
  ByteBuffer string_bytes;
  std::map<std::wstring, uint32_t> string_offsets;
  // Stores each distinct text once, so a type and a name that are spelled alike share a string.
  // Offsets are final when handed out, because the size of everything before the strings is
  // already known.
  auto string_of = [&](const NameKey& key) {
    auto found = string_offsets.find(key.text);
    if (found != string_offsets.end()) return found->second;
    const uint32_t offset = strings + static_cast<uint32_t>(string_bytes.size());
    Put16(string_bytes, static_cast<uint16_t>(key.text.size()));
    for (wchar_t c : key.text) Put16(string_bytes, static_cast<uint16_t>(c));
    string_offsets[key.text] = offset;
    return offset;
  };
  // The top bit tells the loader that the rest is a string offset and not a number.
  auto name_field = [&](const NameKey& key) { return key.numeric ? key.id : (string_of(key) | 0x80000000u); };

  SectionPlan plan;
  ByteBuffer& out = plan.directory;
  auto put_directory = [&](size_t named, size_t numbered) {
    Put32(out, 0);  // characteristics
    Put32(out, 0);  // time stamp
    Put32(out, 0);  // version
    Put16(out, static_cast<uint16_t>(named));
    Put16(out, static_cast<uint16_t>(numbered));
  };
  auto count_named = [](const auto& map) {
    size_t named = 0;
    for (const auto& item : map) named += item.first.numeric ? 0 : 1;
    return named;
  };
  // Directory offsets in the order they are written: root, types, names.
  uint32_t next_directory = 16 + 8 * static_cast<uint32_t>(tree.size());
  put_directory(count_named(tree), tree.size() - count_named(tree));
  for (const auto& type : tree) {
    Put32(out, name_field(type.first));
    Put32(out, next_directory | 0x80000000u);
    next_directory += 16 + 8 * static_cast<uint32_t>(type.second.size());
  }
  uint32_t next_leaf = data_entries;
  for (const auto& type : tree) {
    put_directory(count_named(type.second), type.second.size() - count_named(type.second));
    for (const auto& name : type.second) {
      Put32(out, name_field(name.first));
      Put32(out, next_directory | 0x80000000u);
      next_directory += 16 + 8 * static_cast<uint32_t>(name.second.size());
    }
  }
  for (const auto& type : tree) {
    for (const auto& name : type.second) {
      // Languages are always numbers, so no entry is counted as named. Their targets keep the top
      // bit clear, which marks a data entry and not a directory.
      put_directory(0, name.second.size());
      for (const auto& language : name.second) {
        Put32(out, language.first);
        Put32(out, next_leaf);
        next_leaf += 16;
        plan.order.push_back(language.second);
      }
    }
  }
  // Every string has its place now; the data starts after them, each on 8 bytes.
  uint64_t position = AlignUp(strings + string_bytes.size(), 8);
  // Writes the data entries in the order next_leaf numbered them. The address is that of the
  // loaded image: a section at 0x5000 with data at offset 112 gives 0x5070. Stopping at the limit
  // keeps the 32-bit casts from wrapping. The directory is then incomplete, but the size is large
  // enough for Commit to throw before it writes anything.
  for (const ResourceWriter::Entry* entry : plan.order) {
    plan.offsets.push_back(static_cast<uint32_t>(position));
    Put32(out, section_address + static_cast<uint32_t>(position));
    Put32(out, entry->size);
    Put32(out, entry->code_page);
    Put32(out, 0);
    position = AlignUp(position + entry->size, 8);
    if (position >= kMaximumImage) break;  // refused by the caller
  }
  out.insert(out.end(), string_bytes.begin(), string_bytes.end());
  plan.size = position;
  return plan;
}

}  // namespace

bool IsPackedCustomName(const std::wstring& name) {
  for (const wchar_t* custom : kCustomNames) {
    if (_wcsicmp(name.c_str(), custom) == 0) return true;
  }
  return false;
}

ResourceWriter::ResourceWriter(const std::wstring& template_path, const std::wstring& output_path)
    : template_path_(template_path), output_path_(output_path) {
  const std::wstring invalid = L"Invalid template '" + template_path + L"': ";
  const InputFile input(template_path);
  const uint64_t file_size = input.size();
  auto read = [&](uint64_t offset, size_t count) {
    ByteBuffer bytes(count);
    if (count > 0) input.ReadAt(offset, bytes.data(), count);
    return bytes;
  };
  auto truncated = [&](const std::wstring& what, uint64_t end) {
    ThrowError(invalid + L"truncated: " + what + L" ends at byte " + NumberText(end) + L", the file has " +
               NumberText(file_size));
  };

  // "MZ" pointing at "PE\0\0".
  bool portable = file_size >= 0x40;
  uint32_t pe = 0;
  if (portable) {
    // The DOS header keeps the offset of the PE header at 0x3C. The range test, 4 bytes of
    // signature plus 20 of file header, stands before the signature is read, and && keeps that
    // read from happening when it fails.
    const ByteBuffer dos = read(0, 0x40);
    pe = Get32(dos, 0x3C);
    portable = dos[0] == 'M' && dos[1] == 'Z' && static_cast<uint64_t>(pe) + 24 <= file_size &&
               std::memcmp(read(pe, 4).data(), "PE\0\0", 4) == 0;
  }
  if (!portable) ThrowError(invalid + L"not a PE executable");
  const ByteBuffer file_header = read(pe + 4, 20);
  layout_.section_count = Get16(file_header, kFileSectionCount);
  layout_.optional_offset = pe + 24;
  const uint16_t optional_size = Get16(file_header, kFileOptionalSize);
  layout_.sections_offset = layout_.optional_offset + optional_size;
  const uint64_t table_end = static_cast<uint64_t>(layout_.sections_offset) +
                             kSectionHeaderSize * static_cast<uint64_t>(layout_.section_count);
  if (table_end > file_size) truncated(L"the section table", table_end);
  const uint16_t characteristics = Get16(file_header, kFileCharacteristics);
  if ((characteristics & IMAGE_FILE_DLL) != 0) ThrowError(invalid + L"a DLL, not an executable");
  if ((characteristics & IMAGE_FILE_EXECUTABLE_IMAGE) == 0) ThrowError(invalid + L"not marked as an executable image");

  // The data directories start at 96 in PE32 (0x10B) and at 112 in PE32+ (0x20B), with their count
  // in the four bytes before. A count of 16 needs 96 + 128 = 224 or 112 + 128 = 240 bytes. A
  // header too short for the magic counts as magic 0 and is refused.
  const ByteBuffer optional = read(layout_.optional_offset, optional_size);
  const uint16_t magic = optional_size >= 2 ? Get16(optional, 0) : 0;
  const uint32_t directories_at = magic == 0x10B ? 96 : magic == 0x20B ? 112 : 0;
  if (directories_at == 0 || optional_size < directories_at) ThrowError(invalid + L"not a PE executable");
  const uint32_t directory_count = Get32(optional, directories_at - 4);
  if (optional_size < directories_at + 8ull * directory_count) ThrowError(invalid + L"not a PE executable");
  layout_.headers_size = Get32(optional, kOptHeadersSize);
  // The headers must reach past the section table. The lambdas below and Commit index headers_
  // without checks of their own and depend on this.
  if (layout_.headers_size < table_end) ThrowError(invalid + L"its headers are damaged");
  if (layout_.headers_size > file_size) truncated(L"the headers", layout_.headers_size);
  layout_.file_alignment = Get32(optional, kOptFileAlignment);
  layout_.section_alignment = Get32(optional, kOptSectionAlignment);
  // Zero fails this test too, which matters because AlignUp divides by both values.
  if (!IsPowerOfTwo(layout_.file_alignment) || !IsPowerOfTwo(layout_.section_alignment)) {
    ThrowError(invalid + L"its headers are damaged");
  }
  headers_ = read(0, layout_.headers_size);

  // A directory beyond the count reads as {0, 0}, the same as one that is present but empty, so
  // callers need a single test.
  auto directory = [&](int index) -> std::pair<uint32_t, uint32_t> {
    if (static_cast<uint32_t>(index) >= directory_count) return {0, 0};
    const size_t at = layout_.optional_offset + directories_at + 8 * index;
    return {Get32(headers_, at), Get32(headers_, at + 4)};
  };
  auto section_field = [&](int index, uint32_t field) {
    return Get32(headers_, layout_.sections_offset + kSectionHeaderSize * index + field);
  };
  auto section_name = [&](int index) {
    const char* name = reinterpret_cast<const char*>(&headers_[layout_.sections_offset + kSectionHeaderSize * index]);
    // The name field has 8 bytes and no terminating zero when all are used, hence the bounded
    // length.
    return AnsiToWide(std::string(name, strnlen(name, 8)));
  };
  // A section without raw data is exempt from the file test, since its offset then means nothing.
  // Strictly rising addresses make the index order the memory order, which the count of sections
  // after the resources relies on, and let at most one section match an address.
  for (int i = 0; i < layout_.section_count; ++i) {
    const uint64_t end = static_cast<uint64_t>(section_field(i, kSectionRawOffset)) + section_field(i, kSectionRawSize);
    if (section_field(i, kSectionRawSize) != 0 && end > file_size) truncated(L"section " + section_name(i), end);
    if (i > 0 && section_field(i, kSectionAddress) <= section_field(i - 1, kSectionAddress)) {
      ThrowError(invalid + L"its section table is damaged");
    }
  }

  // The resources must start a section of their own, followed by nothing but the base
  // relocations (which nothing refers to by address but their directory).
  const uint32_t resources = directory(kResourceDirectory).first;
  if (resources == 0) ThrowError(invalid + L"it has no resources (a bootstrapper has its dialogs there)");
  for (int i = 0; i < layout_.section_count; ++i) {
    if (section_field(i, kSectionAddress) == resources) layout_.resource_section = i;
  }
  if (layout_.resource_section < 0 || section_field(layout_.resource_section, kSectionRawSize) == 0) {
    ThrowError(invalid + L"its resources do not start a section of their own");
  }
  // With five sections and the resources at index 3, one section follows, and it must be the
  // relocations. If none follows, relocation_section stays -1 even when relocations lie further
  // forward, as they need not move then.
  const int after = layout_.section_count - 1 - layout_.resource_section;
  const uint32_t relocations = directory(kRelocationDirectory).first;
  if (after == 1 && relocations != 0 && section_field(layout_.section_count - 1, kSectionAddress) == relocations) {
    layout_.relocation_section = layout_.section_count - 1;
  } else if (after != 0) {
    ThrowError(invalid + L"sections other than the relocations follow its resources, so they cannot grow");
  }
  // Commit copies the stretch between the headers and this offset, and the unsigned difference
  // would wrap if the section began inside the headers.
  const uint32_t resource_raw = section_field(layout_.resource_section, kSectionRawOffset);
  if (resource_raw < layout_.headers_size) ThrowError(invalid + L"its section table is damaged");
  // Raw data of an earlier section that reached past the start of the resources would be
  // overwritten by the new section, so it is refused.
  for (int i = 0; i < layout_.resource_section; ++i) {
    const uint64_t end = static_cast<uint64_t>(section_field(i, kSectionRawOffset)) + section_field(i, kSectionRawSize);
    if (section_field(i, kSectionRawSize) != 0 && end > resource_raw) {
      ThrowError(invalid + L"its section table is damaged");
    }
  }
  // Whatever lies behind the start of the resources may be overwritten or moved. The three
  // directories skipped are the ones Commit rewrites itself; the security entry is also a file
  // offset and cannot be compared with an address. An absent directory reads as 0 and passes.
  for (uint32_t i = 0; i < directory_count; ++i) {
    const int index = static_cast<int>(i);
    if (index == kResourceDirectory || index == kSecurityDirectory || index == kRelocationDirectory) continue;
    if (directory(index).first >= resources) {
      ThrowError(invalid + L"its data directory " + NumberText(i) + L" lies behind its resources");
    }
  }

  // Kept entries refer to the template by path, offset and size. The reader is a temporary that
  // may end here, because Read returns a vector of its own.
  for (Entry& entry : TemplateResources(input, headers_, layout_, invalid).Read()) {
    if (!IsPackedContent(entry.type, entry.name)) entries_.push_back(std::move(entry));
  }
}

ResourceWriter::~ResourceWriter() {
  // The path is set just between the creation of the temporary file and its successful move, so a
  // finished writer deletes nothing.
  if (!temporary_path_.empty()) DeleteFileW(temporary_path_.c_str());
}

// Upper case on both sides makes "Logo" replace a kept neutral "LOGO", where PlanSection would
// otherwise see two different names. A kept "LOGO" in language 1033 stays beside the new one.
void ResourceWriter::Put(Entry entry) {
  entry.type = Upper(entry.type);
  entry.name = Upper(entry.name);
  entry.language = kNeutral;
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& kept) {
                                  return kept.language == entry.language && Upper(kept.type) == entry.type &&
                                         Upper(kept.name) == entry.name;
                                }),
                 entries_.end());
  entries_.push_back(std::move(entry));
}

void ResourceWriter::Add(const std::wstring& type, const std::wstring& name, const ByteBuffer& data) {
  // Checked before the size is narrowed to 32 bits. The entry's file stays empty, which is how
  // Commit recognizes data held in memory, even when there are no bytes.
  if (data.size() >= kMaximumImage) ThrowError(L"The resource " + type + L" " + name + L" is too large");
  Entry entry;
  entry.type = type;
  entry.name = name;
  entry.data = data;
  entry.size = static_cast<uint32_t>(data.size());
  Put(std::move(entry));
}

void ResourceWriter::AddFile(const std::wstring& type, const std::wstring& name, const std::wstring& path) {
  Entry entry;
  entry.type = type;
  entry.name = name;
  entry.file = path;
  // The size is fixed now because the directory is planned from it; Commit compares it with the
  // file when it opens it.
  entry.size = FileSize(path);
  Put(std::move(entry));
}

void ResourceWriter::SetExecutionLevel(const std::wstring& level) {
  const std::wstring invalid = L"Invalid template '" + template_path_ + L"': ";
  for (Entry& entry : entries_) {
    if (entry.type != L"#24" || entry.name != L"#1") continue;
    ByteBuffer manifest = entry.data;
    if (!entry.file.empty()) {
      manifest.resize(entry.size);
      if (entry.size > 0) InputFile(entry.file).ReadAt(entry.offset, manifest.data(), entry.size);
    }
    std::string text(manifest.begin(), manifest.end());
    // level="..." (or '...') inside the one requestedExecutionLevel element.
    const size_t element = text.find("<requestedExecutionLevel");
    const size_t end = element == std::string::npos ? element : text.find('>', element);
    size_t attribute = element == std::string::npos ? element : text.find(" level=", element);
    if (attribute == std::string::npos || attribute > end ||
        (text[attribute + 7] != '"' && text[attribute + 7] != '\'')) {
      ThrowError(invalid + L"its manifest has no requestedExecutionLevel with a level");
    }
    const size_t value = attribute + 8;
    const size_t close = text.find(text[attribute + 7], value);
    if (close == std::string::npos || close > end) ThrowError(invalid + L"its manifest is damaged");
    text.replace(value, close - value, WideToAnsi(level));
    entry.data.assign(text.begin(), text.end());
    entry.file.clear();
    entry.offset = 0;
    entry.size = static_cast<uint32_t>(entry.data.size());
    return;
  }
  ThrowError(invalid + L"it has no manifest (RT_MANIFEST 1) to set the execution level in");
}

uint32_t ResourceWriter::Commit(const std::wstring& temporary_folder) {
  auto section_field = [&](int index, uint32_t field) {
    return Get32(headers_, layout_.sections_offset + kSectionHeaderSize * index + field);
  };
  auto set_section_field = [&](ByteBuffer& headers, int index, uint32_t field, uint32_t value) {
    Set32(headers, layout_.sections_offset + kSectionHeaderSize * index + field, value);
  };
  const int resource = layout_.resource_section, relocation = layout_.relocation_section;
  const uint32_t address = section_field(resource, kSectionAddress);
  const uint32_t raw = section_field(resource, kSectionRawOffset);
  const SectionPlan plan = PlanSection(entries_, address);
  const uint64_t raw_size = AlignUp(plan.size, layout_.file_alignment);

  // The new geometry: the resource section grows in place, the relocations move behind it.
  uint64_t image_end = AlignUp(static_cast<uint64_t>(address) + plan.size, layout_.section_alignment);
  uint64_t relocation_address = 0;
  if (relocation >= 0) {
    relocation_address = image_end;
    const uint32_t size =
        std::max(section_field(relocation, kSectionVirtualSize), section_field(relocation, kSectionRawSize));
    image_end = AlignUp(relocation_address + size, layout_.section_alignment);
  }
  const uint64_t file_end = raw + raw_size + (relocation >= 0 ? section_field(relocation, kSectionRawSize) : 0);
  if (image_end >= kMaximumImage || file_end >= kMaximumImage) {
    ThrowError(L"The packed executable would take " + NumberText(image_end) +
               L" bytes of memory: a 32-bit program cannot load 2 GB or more; pack fewer or smaller files");
  }

  ByteBuffer headers = headers_;
  const uint32_t optional = layout_.optional_offset;
  const uint32_t pe = optional - 24;
  if (latest_time_stamp_ != 0 && Get32(headers, pe + 4 + kFileTimeStamp) > latest_time_stamp_) {
    Set32(headers, pe + 4 + kFileTimeStamp, latest_time_stamp_);
  }
  Set32(headers, pe + 4 + kFileSymbolTable, 0);  // symbols lay behind the sections: left out
  Set32(headers, pe + 4 + kFileSymbolCount, 0);
  const uint32_t old_raw_size = section_field(resource, kSectionRawSize);
  const uint32_t initialized = Get32(headers, optional + kOptInitializedData);
  Set32(headers, optional + kOptInitializedData,
        static_cast<uint32_t>(initialized - std::min(initialized, old_raw_size) + raw_size));
  Set32(headers, optional + kOptImageSize, static_cast<uint32_t>(image_end));
  Set32(headers, optional + kOptChecksum, 0);
  const uint16_t magic = Get16(headers, optional);
  const uint32_t directories = optional + (magic == 0x10B ? 96 : 112);
  Set32(headers, directories + 8 * kResourceDirectory, address);
  Set32(headers, directories + 8 * kResourceDirectory + 4, static_cast<uint32_t>(plan.size));
  if (Get32(headers, directories - 4) > static_cast<uint32_t>(kSecurityDirectory)) {
    // A signature of the template no longer fits; sign the packed executable instead.
    Set32(headers, directories + 8 * kSecurityDirectory, 0);
    Set32(headers, directories + 8 * kSecurityDirectory + 4, 0);
  }
  set_section_field(headers, resource, kSectionVirtualSize, static_cast<uint32_t>(plan.size));
  set_section_field(headers, resource, kSectionRawSize, static_cast<uint32_t>(raw_size));
  if (relocation >= 0) {
    const uint32_t old_address = section_field(relocation, kSectionAddress);
    const uint32_t relocations = Get32(headers, directories + 8 * kRelocationDirectory);
    Set32(headers, directories + 8 * kRelocationDirectory,
          static_cast<uint32_t>(relocation_address + (relocations - old_address)));
    set_section_field(headers, relocation, kSectionAddress, static_cast<uint32_t>(relocation_address));
    set_section_field(headers, relocation, kSectionRawOffset, static_cast<uint32_t>(raw + raw_size));
  }

  wchar_t temporary[MAX_PATH];
  if (!GetTempFileNameW(temporary_folder.c_str(), L"cvp", 0, temporary)) {
    ThrowLastError(L"Error creating a temporary file in " + temporary_folder);
  }
  temporary_path_ = temporary;
  {
    const InputFile image(template_path_);
    ImageOutput out(temporary_path_);
    out.Write(headers);
    out.Copy(image, headers.size(), raw - headers.size());
    out.Write(plan.directory);
    for (size_t i = 0; i < plan.order.size(); ++i) {
      const Entry& entry = *plan.order[i];
      out.PadTo(raw + plan.offsets[i]);
      if (entry.file.empty()) {
        out.Write(entry.data);
        continue;
      }
      if (entry.file == template_path_) {
        out.Copy(image, entry.offset, entry.size);
        continue;
      }
      const InputFile input(entry.file);
      if (input.size() != entry.size) {
        ThrowError(L"Error reading \"" + entry.file + L"\": it changed while it was packed");
      }
      out.Copy(input, 0, entry.size);
    }
    out.PadTo(raw + raw_size);
    if (relocation >= 0) {
      out.Copy(image, section_field(relocation, kSectionRawOffset), section_field(relocation, kSectionRawSize));
    }
    out.Finish(optional + kOptChecksum);
  }
  const uint32_t size = FileSize(temporary_path_);
  FileMove(temporary_path_, output_path_);
  temporary_path_.clear();
  return size;
}

}  // namespace pack
