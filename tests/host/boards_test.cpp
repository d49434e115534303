/*
 * Tests the list of boards that may send callers on, from its text to the name a caller plays
 * under. parse_boards turns the text into boards or into a fault, and read_boards does the same
 * for a file after looking at its permissions. The parsed boards then go to match_board, which
 * wants both the key and the caller's address to fit, or to tag_of_key, which goes by the key
 * alone. board_player_name puts the board's tag before the name that was sent. A fault and a list
 * of boards exclude each other: one bad line leaves the list empty.
 */
#include "host/boards.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>

#include <fstream>

#include <gtest/gtest.h>

#include "support/test_session.h"

namespace rb::host {
namespace {

// Blanks part the first three columns, and the rest of the line is the name, inner blanks
// included. The text mixes line endings, a comment, an empty line and trailing blanks on purpose,
// so the parser has to cope with them all at once.
const char* kFile =
    "# tag  key               from                     name\n"
    "DSB    h7Qm2pX9vLr4tW8e  203.0.113.7,10.8.0.0/24  Dusty Saloon BBS\r\n"
    "\n"
    "six6   key-of-six        2001:db8::/32            The Sixth Board  \n"
    "Open   opensesame        *                        Anyone's Relay\n";

TEST(HostBoards, TheFileAndItsMatches) {
  const BoardsFile f = parse_boards(kFile);
  ASSERT_EQ(f.fault, "");
  ASSERT_EQ(f.boards.size(), 3u);
  EXPECT_EQ(f.boards[0].name, "Dusty Saloon BBS");
  EXPECT_EQ(f.boards[1].name, "The Sixth Board");
  EXPECT_EQ(f.boards[1].line, 4);
  struct Case {
    const char* key;
    const char* address;
    const char* tag;  // nullptr: refused
  } cases[] = {
      {"h7Qm2pX9vLr4tW8e", "203.0.113.7", "DSB"},
      {"h7Qm2pX9vLr4tW8e", "10.8.0.255", "DSB"},
      {"h7Qm2pX9vLr4tW8e", "10.8.1.0", nullptr},        // outside the block
      {"h7Qm2pX9vLr4tW8e", "203.0.113.8", nullptr},
      {"h7Qm2pX9vLr4tW8", "203.0.113.7", nullptr},      // a key's start is not the key
      {"H7QM2PX9VLR4TW8E", "203.0.113.7", nullptr},     // nor the key in another case
      {"key-of-six", "2001:db8:ffff::1", "six6"},
      {"key-of-six", "2001:db9::1", nullptr},
      {"opensesame", "198.51.100.1", "Open"},
      {"opensesame", "", "Open"},                       // * holds even a caller with no address
      {"h7Qm2pX9vLr4tW8e", "", nullptr},
      {"", "203.0.113.7", nullptr},
  };
  for (const Case& c : cases) {
    const Board* b = match_board(f.boards, c.key, c.address);
    // Both sides turn a refusal into the same word, so a null pointer is neither read nor compared
    // as text.
    EXPECT_EQ(b ? b->tag : "(refused)", c.tag ? c.tag : "(refused)") << c.key << " from " << c.address;
  }
}

TEST(HostBoards, AddressesAndBlocks) {
  const auto in = [](const char* block, const char* address) {
    // Both texts have to parse, since the results are dereferenced unchecked; bad addresses belong
    // in the list at the end of this test.
    return parse_address(block)->contains(*parse_address(address));
  };
  EXPECT_TRUE(in("0.0.0.0/0", "192.0.2.1"));
  EXPECT_FALSE(in("0.0.0.0/0", "2001:db8::1"));  // every IPv4 address, no IPv6 one
  EXPECT_TRUE(in("192.0.2.128/25", "192.0.2.200"));
  EXPECT_FALSE(in("192.0.2.128/25", "192.0.2.127"));
  EXPECT_TRUE(in("192.0.2.1", "::ffff:192.0.2.1"));  // a listener on [::] sees IPv4 so
  EXPECT_TRUE(in("::/0", "2001:db8::1"));
  // db8 and db9 differ in their last bit, the 32nd of the address, which a 31-bit prefix leaves
  // out.
  EXPECT_TRUE(in("2001:db8::/31", "2001:db9::1"));
  // Every mask length: a block holds its last address and not the first
  // one past either end, in IPv4 and in IPv6.
  for (const int family : {AF_INET, AF_INET6}) {
    const int width = family == AF_INET ? 32 : 128;
    const uint8_t base[16] = {0x20, 0x01, 0x0d, 0xb8, 0xa5, 0x5a, 0x3c, 0xc3,
                              0x96, 0x69, 0x0f, 0xf0, 0xc6, 0x33, 0x64, 0x15};
    for (int len = 0; len <= width; ++len) {
      uint8_t net[16], last[16], below[16], above[16];
      for (int i = 0; i < width / 8; ++i) {
        // For a length of 12 the bytes get 8, 4 and then 0 bits; the clamp keeps bytes before and
        // after the prefix's end within range.
        const int bits = std::clamp(len - 8 * i, 0, 8);  // of this byte, in the prefix
        // Shifting 0xff00 right moves ones into the low byte, which the cast keeps: 4 bits give
        // 0xf0, 8 give 0xff and 0 give 0x00.
        const uint8_t mask = static_cast<uint8_t>(0xff00 >> bits);
        net[i] = base[i] & mask;
        last[i] = net[i] | static_cast<uint8_t>(~mask);
      }
      std::copy(net, net + 16, below);
      std::copy(last, last + 16, above);
      // One step down from the first address and up from the last.
      for (int i = width / 8 - 1, borrow = 1; i >= 0 && borrow; --i) borrow = below[i]-- == 0;
      // A byte that becomes 0 has wrapped from 0xff, so the carry moves on to the byte before it:
      // an ending of 13.255 becomes 14.0.
      for (int i = width / 8 - 1, carry = 1; i >= 0 && carry; --i) carry = ++above[i] == 0;
      const auto text = [&](const uint8_t* a) {
        char t[INET6_ADDRSTRLEN];
        ::inet_ntop(family, a, t, sizeof t);
        return std::string(t);
      };
      const std::string block = text(net) + "/" + std::to_string(len);
      SCOPED_TRACE(block);
      EXPECT_TRUE(in(block.c_str(), text(net).c_str()));
      EXPECT_TRUE(in(block.c_str(), text(last).c_str()));
      // Past the ends, unless the block reaches the end of the addresses.
      const bool all_low = std::all_of(net, net + width / 8, [](uint8_t b) { return b == 0; });
      // The base begins with the bits 001, so at lengths 0 to 2 the first address is all zeros and
      // has none below it. At length 0 the last one is all ones as well, and a step up would wrap
      // round into the block.
      const bool all_high = std::all_of(last, last + width / 8, [](uint8_t b) { return b == 0xff; });
      if (!all_low) EXPECT_FALSE(in(block.c_str(), text(below).c_str())) << text(below);
      if (!all_high) EXPECT_FALSE(in(block.c_str(), text(above).c_str())) << text(above);
    }
  }
  for (const char* bad : {"", "10.0.0.0/33", "10.0.0/8", "10.0.0.0/", "10.0.0.0/8/8", "::/129", "host.example",
                          "10.0.0.0/-1", " 10.0.0.1"})
    EXPECT_FALSE(parse_address(bad)) << bad;
}

TEST(HostBoards, FaultsAreNamedByLineAndRefuseTheWholeFile) {
  // Each text is paired with its complete fault. The tag dsb collides with DSB, so tags are
  // compared without case, unlike keys, and a duplicate is reported with the line that had it
  // first.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DSB key 10.0.0.1\n", "line 1: a board needs a tag, a key, its addresses and its name"},
      {"# one\nTOOLONGTAG key * Name\n", "line 2: the tag must be 1 to 8 letters or digits"},
      {"D-S key * Name\n", "line 1: the tag must be 1 to 8 letters or digits"},
      {"DSB key 10.0.0.1,,10.0.0.2 Name\n", "line 1: '' is not an address or CIDR block"},
      {"DSB key 10.0.0.0/40 Name\n", "line 1: '10.0.0.0/40' is not an address or CIDR block"},
      {"DSB key * Name\nOK other * Other\ndsb third * Third\n", "line 3: the tag dsb is line 1's already"},
      {"DSB key * Name\nTWO key * Other\n", "line 2: the key is line 1's already"},
      {"DSB " + std::string(65, 'k') + " * Name\n", "line 1: the key is longer than 64 characters"},
  };
  for (const auto& [text, fault] : cases) {
    const BoardsFile f = parse_boards(text);
    EXPECT_EQ(f.fault, fault) << text;
    EXPECT_TRUE(f.boards.empty()) << text;
  }
  // Every fault is named, not only the first.
  EXPECT_EQ(parse_boards("A k * N\nB! k2 * N\nC k3 x N\n").fault,
            "line 2: the tag must be 1 to 8 letters or digits; line 3: 'x' is not an address or CIDR block");
}

TEST(HostBoards, TheFileMustBeClosedToOthers) {
  const test::TempDir folder;
  const std::string dir = folder.path();
  const std::string path = dir + "/RATLBONE.BRD";
  // The unnamed stream closes at the end of the statement, so the text is on disk before the file
  // is read.
  std::ofstream(path) << kFile;
  ::chmod(path.c_str(), 0640);
  const BoardsFile ok = read_boards(path);
  EXPECT_EQ(ok.fault, "");
  EXPECT_EQ(ok.boards.size(), 3u);
  // 0644 lets others read and 0642 lets them write; either bit alone is enough to refuse the file,
  // while the group may read it, as 0640 showed.
  for (mode_t open_mode : {0644, 0642}) {
    ::chmod(path.c_str(), open_mode);
    const BoardsFile f = read_boards(path);
    EXPECT_NE(f.fault.find("must not be open to others"), std::string::npos) << f.fault;
    EXPECT_TRUE(f.boards.empty());
  }
  ::chmod(path.c_str(), 0600);
  // Rewriting an existing file keeps its mode of 0600, so the permissions pass and the fault
  // reported is the one in the text.
  std::ofstream(path) << "DSB key nowhere Name\n";
  EXPECT_EQ(read_boards(path).fault, path + " line 1: 'nowhere' is not an address or CIDR block");
  EXPECT_NE(read_boards(dir + "/MISSING.BRD").fault.find("No such file"), std::string::npos);
}

TEST(HostBoards, PlayerNames) {
  Board b;
  b.tag = "DSB";
  struct Case {
    std::string sent;
    const char* name;  // nullptr: refused
  } cases[] = {
      {"Ann Example", "[DSB]Ann Example"},
      {"  Ann  ", "[DSB]Ann"},
      {"[DSB]Ann", "[DSB]Ann"},     // a relay of this board named her already
      {"[dsb] Ann", "[DSB]Ann"},
      {"[XYZ]Ann", nullptr},        // another board's caller
      {"[DSB]", nullptr},
      {"[DSB][XYZ]Ann", nullptr},
      {"", nullptr},
      {"Ann\xe9", nullptr},
      {std::string(25, 'n'), "[DSB]nnnnnnnnnnnnnnnnnnnnnnnnn"},
      {"Anna Maria Theresa Vonni Zed", "[DSB]Anna Maria Theresa Vonni Zed"},  // never cut
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = board_player_name(b, c.sent);
    if (!c.name) {
      EXPECT_FALSE(got) << c.sent << " -> " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("(refused)"), c.name) << c.sent;
    }
  }
}

TEST(HostBoards, AKeyNamesItsBoardWhereverItIsSentFrom) {
  const BoardsFile f = parse_boards("DSB key-one 127.0.0.1 Dusty\nLAKE key-two 10.0.0.0/8 Lakeside\n");
  ASSERT_TRUE(f.fault.empty()) << f.fault;
  EXPECT_EQ(tag_of_key(f.boards, "key-two"), "LAKE");
  EXPECT_EQ(tag_of_key(f.boards, "key-one"), "DSB");
  // A key has to match in full, and an unknown or empty one gives an empty tag.
  EXPECT_EQ(tag_of_key(f.boards, "key-on"), "");
  EXPECT_EQ(tag_of_key(f.boards, ""), "");
}

}  // namespace
}  // namespace rb::host
