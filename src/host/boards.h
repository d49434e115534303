#pragma once
// The boards that may send callers over rlogin, from the boards file
// (DOOR_DIR/RATLBONE.BRD unless the command line names another). One board
// a line: its tag (1 to 8 letters or digits), the key its rlogin client
// sends as the client user, the addresses it may call from (a comma list of
// addresses and CIDR blocks, or *) and its name, the rest of the line:
//
//   # tag  key               from                     name
//   DSB    h7Qm2pX9vLr4tW8e  203.0.113.7,10.8.0.0/24  Dusty Saloon BBS
//
// Blank lines and lines starting with # are skipped. The keys are secrets:
// the file must not be readable by others, and they are never logged.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rb::host {

// An address or a CIDR block of them; IPv4 is kept as its IPv6 mapped form,
// so a listener on [::] and one on 0.0.0.0 see the same addresses.
struct AddressBlock {
  std::array<uint8_t, 16> bytes{};
  int bits = 128;
  bool contains(const AddressBlock& address) const;
};
// "203.0.113.7", "10.8.0.0/24", "2001:db8::/32" ...; nothing for anything else.
std::optional<AddressBlock> parse_address(std::string_view text);

struct Board {
  std::string tag;
  std::string key;
  bool anywhere = false;  // *
  std::vector<AddressBlock> from;
  std::string name;
  int line = 0;
};

struct BoardsFile {
  std::vector<Board> boards;
  std::string fault;  // empty when the file is sound; else each fault with its line
};

BoardsFile parse_boards(std::string_view text);
// The file at `path`, read now. A file readable or writable by others, or
// one that cannot be read, is a fault: no board is taken from it.
BoardsFile read_boards(const std::string& path);

// The board whose key is `key` and whose addresses hold `address` (the
// caller's, as text), or none. Every key is compared, in constant time.
const Board* match_board(const std::vector<Board>& boards, std::string_view key, std::string_view address);

// The tag of the board whose key `key` is, wherever the call came from
// ("" for none): a board's key from an address it does not call from
// counts against the board, not that address. Every key is compared, in
// constant time.
std::string tag_of_key(const std::vector<Board>& boards, std::string_view key);

// The name a board's caller plays under here, "[TAG]NAME", from the name
// the board sent (never cut: one longer than a record holds is the caller's
// to refuse, or two long names would share one record) (already "[TAG]NAME" from a
// relay of that board, or a plain name). None for a name unfit to play, or
// one that claims another board's tag.
std::optional<std::string> board_player_name(const Board& board, std::string_view sent);

// Names beginning with [ belong to boards' callers; nobody signs up with one.
bool is_board_player_name(std::string_view name);

}  // namespace rb::host
