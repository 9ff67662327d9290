// corvane-pack's own code: its command line, as a table of argument lists and what they
// give or the message they end with, the text of the list-only mode it writes, and the
// targets its payload builders refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/cabinet_builder.h"
#include "pack/cabinet_list.h"
#include "pack/cabinet_plan.h"
#include "pack/lzma_builder.h"
#include "pack/pack_options.h"
#include "platform/files.h"
#include "platform/text.h"
#include "test_support.h"

namespace {

std::wstring Here(const std::wstring& name) { return CombinePath(GetCurrentDirectoryPath(), name); }

}  // namespace

TEST(PackOptions, SwitchesInAnyCaseWithPathsMadeAbsolute) {
  const pack::PackOptions options =
      pack::ParsePackOptions({L"-CONFIG",    L"c.xml",        L"/output",      L"C:\\out\\setup.exe",
                              L"/Template",  L"t.exe",        L"/Banner",      L"b.bmp",
                              L"/Splash",    L"s.bmp",        L"/EmbedFile",   L"a.txt",
                              L"/embedfile", L"b.txt",        L"/EmbedFolder", L"dir",
                              L"/CabSize",   L"16384",        L"/Resource",    L"EULA",
                              L"eula.txt",   L"/Strict",      L"/followlinks", L"/ExecutionLevel",
                              L"ASINVOKER",  L"/compression", L"LZMA"});
  EXPECT_EQ(options.config_path, Here(L"c.xml"));
  EXPECT_EQ(options.output_path, L"C:\\out\\setup.exe");
  EXPECT_EQ(options.template_path, Here(L"t.exe"));
  EXPECT_EQ(options.banner_path, Here(L"b.bmp"));
  EXPECT_EQ(options.splash_path, Here(L"s.bmp"));
  EXPECT_EQ(options.embed_files, (std::vector<std::wstring>{Here(L"a.txt"), Here(L"b.txt")}));
  EXPECT_EQ(options.embed_folders, std::vector<std::wstring>{Here(L"dir")});
  EXPECT_EQ(options.cabinet_limit, 16384u);
  EXPECT_TRUE(options.lzma);
  ASSERT_EQ(options.resources.size(), 1u);
  EXPECT_EQ(options.resources[0].first, L"EULA");
  EXPECT_EQ(options.resources[0].second, Here(L"eula.txt"));
  EXPECT_TRUE(options.strict && options.follow_links);
  EXPECT_EQ(options.execution_level, L"asInvoker");  // the manifest's spelling
  EXPECT_FALSE(options.help || options.validate_only);

  // Help needs nothing else; /Validate needs no output.
  EXPECT_TRUE(pack::ParsePackOptions({L"/?"}).help);
  EXPECT_TRUE(pack::ParsePackOptions({L"/Validate", L"/Config", L"c.xml"}).validate_only);
  // MSZIP unless asked otherwise.
  EXPECT_FALSE(pack::ParsePackOptions({L"/Config", L"c.xml", L"/Output", L"o.exe"}).lzma);
  EXPECT_FALSE(pack::ParsePackOptions({L"/Config", L"c.xml", L"/Output", L"o.exe", L"/Compression", L"mszip"}).lzma);
}

TEST(PackOptions, Refusals) {
  struct Case {
    std::vector<std::wstring> arguments;
    std::wstring message;
  };
  const Case cases[] = {
      {{L"/Config", L"c.xml", L"/Bogus"}, L"Unknown switch: /Bogus"},
      {{L"/Config"}, L"Missing value for /Config"},
      {{L"/Config", L"c.xml", L"/Resource", L"EULA"}, L"Missing value for /Resource (a name and a file)"},
      // A name that looks like a switch is a forgotten name.
      {{L"/Resource", L"/Config", L"c.xml"}, L"Invalid resource name: /Config"},
      {{L"/CabSize", L"16383"}, L"Invalid cabinet size: 16383 (a number of bytes, at least 16384)"},
      {{L"/CabSize", L"1MB"}, L"Invalid cabinet size: 1MB (a number of bytes, at least 16384)"},
      {{L"/Compression", L"lzx"}, L"Invalid compression: lzx (mszip or lzma)"},
      {{L"/ExecutionLevel", L"admin"},
       L"Invalid execution level: admin (asInvoker, highestAvailable or requireAdministrator)"},
      {{L"/Output", L"setup.exe"}, L"Missing /Config"},
      {{L"/Config", L"c.xml"}, L"Missing /Output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(Join(c.arguments, L" ")));
    EXPECT_EQ(ErrorOf([&] { pack::ParsePackOptions(c.arguments); }), c.message);
  }
}

TEST(PackOptions, SourceDateEpochIsWholeSecondsThatFitAPeTimeStamp) {
  EXPECT_EQ(pack::ParseSourceDateEpoch(L""), 0u);
  EXPECT_EQ(pack::ParseSourceDateEpoch(L"1700000000"), 1700000000u);
  EXPECT_EQ(pack::ParseSourceDateEpoch(L"4294967295"), 4294967295u);
  for (const wchar_t* text : {L"0", L"-1", L"17e8", L" 1700000000", L"4294967296", L"2023-11-14"}) {
    EXPECT_EQ(ErrorOf([&] {
                pack::ParseSourceDateEpoch(text);
              }).rfind(L"Invalid SOURCE_DATE_EPOCH: " + std::wstring(text) + L" (", 0),
              0u)
        << WideToAnsi(text);
  }
}

// What the list-only mode shows, unchanged: the total, then each set under its owner ("*"
// for the configuration's own) with its files.
TEST(CabinetList, TotalThenEachSetWithItsFiles) {
  pack::PackedSet own;
  own.plan.files = {{L"C:\\a.txt", L"a.txt"}, {L"C:\\docs\\b.txt", L"docs\\b.txt"}};
  own.plan.sizes = {10, 2048};
  own.built.cabinets = {{L"SETUP_1.CAB", L"", 1000}, {L"SETUP_2.CAB", L"", 500}};
  pack::PackedSet tool;
  tool.plan.owner = L"my tool";
  tool.plan.key = L"MY_TOOL";
  tool.plan.files = {{L"C:\\t.exe", L"t.exe"}};
  tool.plan.sizes = {1};
  tool.built.cabinets = {{L"SETUP_MY_TOOL_1.CAB", L"", 3000}};
  EXPECT_EQ(pack::CabinetListText({own, tool}),
            L"Total CAB size: 4.4KB\r\n"
            L"\r\n* CAB size: 1.5KB\r\n a.txt - 10 bytes\r\n docs\\b.txt - 2KB\r\n"
            L"\r\nmy tool CAB size: 2.9KB\r\n t.exe - 1 byte\r\n");
  EXPECT_EQ(pack::WideBytes(L"ab"), (ByteBuffer{'a', 0, 'b', 0}));
}

// A target longer than the payload's format can name is refused with its path when
// packing, rather than written into a set the setup would find damaged.
TEST(PayloadBuilders, RefuseATargetLongerThanTheFormatHolds) {
  const std::wstring folder = GetTemporaryDirectory() + L"corvane-builders-" + NewGuidString();
  CreateDirectories(folder);
  const std::wstring source = folder + L"\\own.txt";
  WriteWholeFile(source, ByteBuffer{'h', 'i'});
  const auto name_of = [](unsigned n) { return pack::CabinetName(L"", n); };
  const struct {
    decltype(&pack::BuildLzmaSet) build;
    size_t length;  // the shortest target the format cannot hold
  } cases[] = {{pack::BuildCabinetSet, 256}, {pack::BuildLzmaSet, 0x10000}};
  for (const auto& c : cases) {
    const std::wstring target(c.length, L'd');
    EXPECT_EQ(L"Target path too long: " + target, ErrorOf([&] {
                c.build({pack::CabinetInput{source, target}}, name_of, pack::kNoCabinetLimit, folder, 0);
              }))
        << c.length;
  }
  DeleteDirectory(folder, kDeleteAll);
}
