// The boards file from arbitrary bytes (a damaged or hand-edited file): the
// reader takes every board or none, each one it takes is sound, and a name a
// board sends becomes a "[TAG]NAME" a record can hold or nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/boards.h"

namespace {

bool good_tag(const std::string& tag) {
  if (tag.empty() || tag.size() > 8) return false;
  for (char c : tag)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool one_line(const std::string& s) { return s.find('\n') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const rb::host::BoardsFile f = rb::host::parse_boards(in);
  if (!f.fault.empty() && !f.boards.empty()) __builtin_trap();
  for (const rb::host::Board& b : f.boards) {
    if (!good_tag(b.tag) || b.key.empty() || b.key.size() > 64 || b.name.empty()) __builtin_trap();
    if (!one_line(b.key) || !one_line(b.name) || (b.from.empty() && !b.anywhere)) __builtin_trap();
    for (const rb::host::AddressBlock& a : b.from) {
      if (a.bits < 0 || a.bits > 128) __builtin_trap();
      if (!a.contains(a)) __builtin_trap();
    }
    // "*" is no address: only a board that takes calls from anywhere matches it.
    if (const rb::host::Board* m = rb::host::match_board(f.boards, b.key, "*"))
      if (!m->anywhere || m->key != b.key) __builtin_trap();
  }

  // The same bytes as an address, and as the name a board's caller sent.
  if (const auto a = rb::host::parse_address(in)) {
    if (a->bits < 0 || a->bits > 128 || !a->contains(*a)) __builtin_trap();
  }
  rb::host::Board board;
  board.tag = "DSB";
  board.key = "k";
  board.anywhere = true;
  board.name = "Dusty";
  if (const auto name = rb::host::board_player_name(board, in)) {
    if (name->size() > 30 || name->rfind("[DSB]", 0) != 0 || name->size() == 5) __builtin_trap();
    if (!rb::host::is_board_player_name(*name) || name->back() == ' ') __builtin_trap();
    if (rb::host::board_player_name(board, *name) != name) __builtin_trap();  // a relay's name stays as it is
  }
  return 0;
}
