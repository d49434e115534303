// The screen source format and the library layout that slbtool writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../../tools/slb_source.h"
#include "door/screen_library.h"

namespace rb::slb {
namespace {

namespace fs = std::filesystem;

std::string E(std::string_view rest) { return "\x1b" + std::string(rest); }

// Compiles a source that must be free of errors. The check is EXPECT because gtest's ASSERT macros
// cannot be used in a function that returns a value; after a mistake the text is still returned
// and compared.
std::string compiled(std::string_view src) {
  CompiledScreen c = compile_screen(src);
  EXPECT_TRUE(c.errors.empty()) << src << ": " << (c.errors.empty() ? "" : c.errors[0].message);
  return c.text;
}

// Each row pairs a source with its bytes: escape, a letter, then one value byte for fg, bg and
// right or two for at. So {at 12,40} gives P, 0x0c, 0x28, row before column. {cls} and {fg 16}
// give the same bytes, and a box character in UTF-8 becomes one byte of code page 437.
TEST(SlbSource, MarkupBecomesTheLibrarysCodes) {
  struct Case {
    const char* src;
    std::string bytes;
  } cases[] = {
      {"{fg 14}Hi", E("F\x0e") + "Hi"},
      {"{fg yellow}{bg blue}", E("F\x0e") + E("B\x01")},
      {"{FG LightRed}", E("F\x0c")},
      {"{fg 0}{bg black}", E("F0") + E("B0")},  // black is the character "0"
      {"{cls}", E("F\x10")},
      {"{fg 16}", E("F\x10")},
      {"{right 12}", E("J\x0c")},
      {"{at 12,40}x", E("P\x0c\x28") + "x"},
      {"{at 3 10}", E("P\x03\x0a")},
      {"{byte 27 70 0}", std::string("\x1b" "F\0", 3)},
      {"{byte 0x1B}", "\x1b"},
      {"a{{b}c", "a{b}c"},
      {"a{}b", "ab"},
      {"@GAMENAME          @", "@GAMENAME          @"},
      {"╔═╗║█▀▄░▒▓■", "\xc9\xcd\xbb\xba\xdb\xdf\xdc\xb0\xb1\xb2\xfe"},
      {"one\ntwo", "one\r\ntwo"},
      {"one\ntwo\n", "one\r\ntwo"},          // the file's last line break is not part of it
      {"one\ntwo\n\n", "one\r\ntwo\r\n"},
      {"one\r\ntwo\r\n", "one\r\ntwo"},      // a source saved with CR LF lines
      {"one\\\ntwo", "onetwo"},               // "\" joins
      {"one\\{}\ntwo", "one\\\r\ntwo"},       // a literal backslash at a line end
      {"{# a note}\none\n{# another}\ntwo", "one\r\ntwo"},
      {"one {# note inline}\n", "one "},
      {"{name Board}\nx", "x"},
      {"", ""},
      {"\n", ""},
      {"\n\n", "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(compiled(c.src), c.bytes) << c.src;
}

// The byte form spells the name in numbers, here with a closing brace (125) and a zero byte.
// Without a name line the name stays unset, which differs from an empty one.
TEST(SlbSource, NameLineSetsTheIndexName) {
  EXPECT_EQ(compile_screen("{name Board Screen}\nx").name.value_or("?"), "Board Screen");
  EXPECT_EQ(compile_screen("{name-bytes 65 125 0}\n").name.value_or("?"), std::string("A}\0", 3));
  EXPECT_FALSE(compile_screen("x").name.has_value());
}

TEST(SlbSource, MistakesAreReportedWithTheirLine) {
  const char* bad[] = {
      "{fg 17}", "{bg 8}", "{bg yellow}", "{fg purple}", "{at 26,1}", "{at 1,81}", "{at 5}",
      "{right 0}", "{right 256}", "{byte 256}", "{byte}", "{blink}", "{fg 14", "\tx",
      "€",       // not in code page 437
      "♥",       // byte 3: a control code on the wire
      "\x1b",    // a raw control character in the source
      "\xff\xfe",  // not UTF-8
      "{name 123456789012345678901}",
  };
  for (const char* src : bad) {
    CompiledScreen c = compile_screen(std::string("ok\n") + src);
    ASSERT_FALSE(c.errors.empty()) << src;
    EXPECT_EQ(c.errors[0].line, 2) << src;
  }
}

// A position is known after {cls} or {at}; without one there is nothing to check against. {at
// 1,70} and nine characters end in column 78, which is quiet; {at 1,75} and six end in column 80,
// one past the limit. {right 16} moves from column 60 to 76, and five characters again reach 80.
// The backslash on row 23 removes the line break that would scroll.
TEST(SlbSource, WarnsWhereAKnownPositionRunsOffTheCallersPart) {
  auto warnings = [](std::string_view src) { return compile_screen(src).warnings; };
  EXPECT_TRUE(warnings("{cls}top\n{at 23,1}last line\\\n{at 1,70}123456789").empty());
  EXPECT_EQ(warnings("{at 23,1}x\ny").size(), 1u);                   // a line break on row 23 scrolls
  EXPECT_EQ(warnings("{at 1,75}123456").size(), 1u);                // past column 79
  EXPECT_EQ(warnings("{at 1,60}{right 16}12345").size(), 1u);
  EXPECT_EQ(warnings("{at 1,75}@SYSOP@x").size(), 1u);              // a macro is as wide as written
  EXPECT_TRUE(warnings("lines\nwithout\na\nknown\nplace").empty());  // drawn wherever the cursor is
  EXPECT_EQ(warnings("@GAMENAME").size(), 1u);                      // a macro left open
}

TEST(SlbSource, AnyTextSurvivesDecompileAndCompile) {
  // The escape byte and its letter are separate literals because a hex escape takes in the hex
  // digits that follow it, and F and B are hex digits.
  std::vector<std::string> texts = {
      "", "\r\n", "\r", "\n", "\\", "\\\r\n", "a\\", "{", "{#x}", "{}", "@", "\x1b", "\x1b" "F",
      "\x1b" "F0", std::string("\x1b" "F\0", 3), "\x1b" "F\x11", "\x1b" "B\x08", "\x1b" "J",
      std::string("\x1b" "J\0", 3), "\x1b" "P\x1a\x01", "\x1b" "P\x01\x51", "\x1b" "P\x0d\x0a",
      "\x1b" "J\x0d\x0a", "\xff\xfe\x7f\x09", "text\r\n\r\n", "{name x}", "\x1b" "Q",
  };
  std::mt19937 rng(1234);
  // The 23 has to match the number of bytes in the literal. The escape byte is listed twice so
  // that codes, whole and broken, turn up more often.
  const std::string alphabet = std::string("\x1b\x1b\r\n\\{}@FBJP0 aZ\xcd\xfe\xff\x01\x7f\x10\x0c", 23);
  for (int k = 0; k < 3000; ++k) {
    std::string t;
    const int len = static_cast<int>(rng() % 24);
    for (int j = 0; j < len; ++j)
      t += (rng() % 3) ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    const std::string src = decompile_screen(t);
    CompiledScreen c = compile_screen(src);
    ASSERT_TRUE(c.errors.empty()) << src << ": " << c.errors[0].message;
    ASSERT_EQ(c.text, t) << "source: " << src;
  }
}

// The position code starts a new source line, and the backslash before it keeps that break out of
// the text. The real CR LF becomes a plain line break, the single brace is doubled, and the final
// line break is one that compiling drops again.
TEST(SlbSource, DecompiledSourceReadsLikeTheMarkup) {
  EXPECT_EQ(decompile_screen(E("F\x10") + E("F\x0e") + E("B0") + "Hi" + E("P\x08\x3e") + E("J\x05") +
                             "\xcd\xcd{\r\n@BBS @"),
            "{cls}{fg yellow}{bg black}Hi\\\n{at 8,62}{right 5}══{{\n@BBS @\n");
}

// A library image: the index of 28-byte entries, then the texts.
TEST(SlbLibrary, LayoutIsTheIndexThenTheTexts) {
  std::vector<Entry> entries(3);
  entries[0] = {"title", "ABC", true};
  entries[2] = {"board", "XY", true};
  const std::string image = build_library(entries);
  ASSERT_EQ(image.size(), 3u * 28 + 5);
  auto e1 = parse_index_entry(std::string_view(image).substr(0, 28));
  auto e2 = parse_index_entry(std::string_view(image).substr(28, 28));
  auto e3 = parse_index_entry(std::string_view(image).substr(56, 28));
  // Starts count from 1: three entries of 28 bytes fill bytes 1 to 84, so the first text begins at
  // 85 and the next at 85 + 3 = 88.
  EXPECT_EQ(e1.start, 85);
  EXPECT_EQ(e1.length, 3);
  EXPECT_EQ(e1.name, "title               ");
  EXPECT_EQ(e2.start, 88);  // an unused entry points where the next text starts
  EXPECT_EQ(e2.length, 0);
  EXPECT_EQ(e2.name, std::string(20, ' '));
  EXPECT_EQ(e3.start, 88);
  EXPECT_EQ(e3.length, 2);
  // The door's own reader finds every text, the empty one included.
  EXPECT_EQ(screen_text(image, 1).value_or("?"), "ABC");
  EXPECT_EQ(screen_text(image, 2).value_or("?"), "");
  EXPECT_EQ(screen_text(image, 3).value_or("?"), "XY");

  ReadResult back = read_library(image);
  ASSERT_EQ(back.entries.size(), 3u);
  EXPECT_TRUE(back.problems.empty());
  EXPECT_TRUE(back.entries[0].used && back.entries[2].used);
  EXPECT_FALSE(back.entries[1].used);
  // Reading strips the blanks that pad the name to 20 characters, and building puts them back, so
  // the image comes out equal.
  EXPECT_EQ(back.entries[2].name, "board");
  EXPECT_EQ(build_library(back.entries), image);
}

TEST(SlbLibrary, ReadsLibrariesLaidOutDifferently) {
  // Texts in reverse order, an unused entry pointing nowhere, a broken one.
  auto entry = [](int32_t start, int32_t len, std::string name) {
    ScreenIndexEntry e;
    e.start = start;
    e.length = len;
    e.name = std::move(name);
    return encode_index_entry(e);
  };
  // Four entries take 112 bytes, so XY starts at 113 and ABC at 115. The start of 5000 lies
  // outside the image and is the one problem reported; start 0 with length 0 just reads as unused.
  std::string image = entry(4 * 28 + 1 + 2, 3, "one") + entry(0, 0, "") + entry(4 * 28 + 1, 2, "three") +
                      entry(5000, 10, "four") + "XYABC";
  ReadResult r = read_library(image);
  ASSERT_EQ(r.entries.size(), 4u);
  EXPECT_EQ(r.entries[0].text, "ABC");
  EXPECT_FALSE(r.entries[1].used);
  EXPECT_EQ(r.entries[2].text, "XY");
  EXPECT_EQ(r.problems.size(), 1u);
}

TEST(SlbSource, FileNamesCarryNumberAndName) {
  // The number has exactly three digits, and a name must follow a hyphen: 27-board and 027board
  // are both refused.
  auto sn = parse_source_file_name("027-board.scr");
  ASSERT_TRUE(sn);
  EXPECT_EQ(sn->number, 27);
  EXPECT_EQ(sn->name, "board");
  EXPECT_EQ(parse_source_file_name("005.scr")->name, "");
  EXPECT_FALSE(parse_source_file_name("27-board.scr"));
  EXPECT_FALSE(parse_source_file_name("027board.scr"));
  EXPECT_FALSE(parse_source_file_name("027-board.txt"));
  // Starts as the opposite of what the first call must set. It turns true for Title Screen, whose
  // blank becomes an underscore, so the file name no longer holds the exact name.
  bool needs = true;
  EXPECT_EQ(source_file_name(27, "board", needs), "027-board.scr");
  EXPECT_FALSE(needs);
  EXPECT_EQ(source_file_name(1, "Title Screen", needs), "001-Title_Screen.scr");
  EXPECT_TRUE(needs);
}

// Gives each test a directory named after process and test, so test programs running side by side
// do not meet. gtest runs TearDown even when an ASSERT ends the test early.
class SlbDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("slb_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // Takes entries through a dumped directory and back to an image. An empty string from
  // dump_library means success; the directory must not hold files yet.
  std::string rebuild(const std::vector<Entry>& entries, const std::string& name) {
    EXPECT_EQ(dump_library(entries, (root / name).string()), "");
    BuildResult b = compile_directory((root / name).string());
    EXPECT_TRUE(b.errors.empty()) << (b.errors.empty() ? "" : b.errors[0]);
    return build_library(b.entries);
  }
  fs::path root;
};

TEST_F(SlbDirectory, BuildsFiftySevenEntriesAndRoundTrips) {
  write(root / "src/001-title.scr", "{cls}{fg white}Hello @SYSOP              @\n");
  write(root / "src/027-board.scr", "{# the board}\n{cls}╔══╗\n║{at 8,62}\\\n");
  write(root / "src/README", "not a screen");
  BuildResult b = compile_directory((root / "src").string());
  ASSERT_TRUE(b.errors.empty()) << b.errors[0];
  // Two sources still give 57 entries, and number 27 lands at index 26. README is passed over
  // without an error.
  ASSERT_EQ(b.entries.size(), 57u);
  EXPECT_EQ(b.entries[26].name, "board");
  EXPECT_EQ(b.entries[26].text, E("F\x10") + "\xc9\xcd\xcd\xbb\r\n\xba" + E("P\x08\x3e"));
  const std::string image = build_library(b.entries);
  EXPECT_EQ(rebuild(read_library(image).entries, "dumped"), image);
  EXPECT_FALSE(fs::exists(root / "dumped/library.txt"));
}

TEST_F(SlbDirectory, ForeignLibrariesKeepTheirEntriesAndNames) {
  std::vector<Entry> entries(60);
  entries[0] = {"Title Screen", "\x1b" "F\x0f" "hi\r\n", true};
  entries[1] = {std::string("odd}\0name", 9), "x", true};
  entries[2] = {"empty-but-named", "", true};
  entries[39] = {"", "nameless", true};
  const std::string image = build_library(entries);
  EXPECT_EQ(rebuild(read_library(image).entries, "dumped"), image);
  EXPECT_TRUE(fs::exists(root / "dumped/library.txt"));  // 60 entries, the last unused
}

TEST_F(SlbDirectory, RefusesClashesAndDumpsOnlyIntoEmptyPlaces) {
  write(root / "src/001-a.scr", "x");
  write(root / "src/001-b.scr", "y");
  write(root / "src/01-c.scr", "z");
  write(root / "src/002-way_too_long_a_name_here.scr", "z");
  BuildResult b = compile_directory((root / "src").string());
  // One error each for the two files numbered 001, the number of two digits, and the name of 24
  // characters, over the limit of 20.
  EXPECT_EQ(b.errors.size(), 3u);
  write(root / "full/009-x.scr", "x");
  EXPECT_NE(dump_library({{"a", "b", true}}, (root / "full").string()), "");
}

TEST(SlbAssets, ShippedLibraryRoundTripsByteForByte) {
  std::ifstream in(std::string(RB_ASSET_DIR) + "/RATLBONE.SLB", std::ios::binary);
  ASSERT_TRUE(in) << "build the assets first";
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string image = ss.str();
  ReadResult r = read_library(image);
  EXPECT_TRUE(r.problems.empty());
  ASSERT_EQ(r.entries.size(), 57u);
  const fs::path dir = fs::temp_directory_path() / ("slb_assets_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ASSERT_EQ(dump_library(r.entries, dir.string()), "");
  BuildResult b = compile_directory(dir.string());
  // The result holds the texts in memory, so the directory can go before the checks, and a failing
  // one leaves nothing behind.
  fs::remove_all(dir);
  ASSERT_TRUE(b.errors.empty());
  EXPECT_EQ(build_library(b.entries), image);
}

}  // namespace
}  // namespace rb::slb
