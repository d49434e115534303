/*
 * Reads the list of boards that may connect, matches a connection's key and address to one of
 * them, and builds the player names their callers get. read_boards checks the file and hands its
 * text to parse_boards, which yields either a complete list or a fault with no boards. IPv4 and
 * IPv6 addresses share one 16-byte form, so a single comparison serves both. Player names carry
 * the board's tag in brackets, which keeps callers of different boards apart.
 */
#include "host/boards.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <sodium.h>

#include "host/accounts.h"

namespace rb::host {

namespace {

constexpr size_t kMaxTag = 8;
constexpr size_t kMaxFile = 1 << 20;

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Brackets are not allowed in a tag, so the first "]" in "[TAG]NAME" always closes the tag.
bool good_tag(std::string_view tag) {
  if (tag.empty() || tag.size() > kMaxTag) return false;
  for (char c : tag)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The next word of `line` from `at` on, skipping the blanks before it.
std::string_view word(std::string_view line, size_t& at) {
  while (at < line.size() && blank(line[at])) ++at;
  // `at` moves past the word for the next call; at the end of the line the result is empty, which
  // parse_boards reports as a missing field.
  const size_t start = at;
  while (at < line.size() && !blank(line[at])) ++at;
  return line.substr(start, at - start);
}

// The carriage return is dropped at the end only, so files with CRLF line ends read the same.
std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The key's hash: the same length for every key, so comparing two takes
// the same time whatever they hold.
std::array<unsigned char, crypto_generichash_BYTES> key_hash(std::string_view key) {
  std::array<unsigned char, crypto_generichash_BYTES> h{};
  crypto_generichash(h.data(), h.size(), reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr, 0);
  return h;
}

}  // namespace

// Compares only the first `bits` bits and ignores the prefix length of `a`. With bits at 116,
// bytes 0 to 13 are compared whole, byte 14 has 4 bits left and mask 0xf0, and byte 15 is never
// reached. A length of 0 contains every address.
bool AddressBlock::contains(const AddressBlock& a) const {
  for (int i = 0; i < 16; ++i) {
    const int left = bits - 8 * i;
    if (left <= 0) return true;
    const uint8_t mask = left >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - left));
    if ((bytes[i] & mask) != (a.bytes[i] & mask)) return false;
  }
  return true;
}

std::optional<AddressBlock> parse_address(std::string_view text) {
  AddressBlock b;
  std::string addr(text);
  int bits = -1;
  if (const size_t slash = addr.find('/'); slash != std::string::npos) {
    const std::string n = addr.substr(slash + 1);
    // At most three digits are let through, so stoi cannot overflow.
    if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    bits = std::stoi(n);
    addr.resize(slash);
  }
  in_addr v4{};
  if (::inet_pton(AF_INET, addr.c_str(), &v4) == 1) {
    if (bits > 32) return std::nullopt;
    // IPv4 is stored as an IPv4-mapped IPv6 address, so its prefix starts after 96 fixed bits: /24
    // becomes 120, and no prefix means the single address, 128.
    b.bytes[10] = b.bytes[11] = 0xff;
    std::memcpy(&b.bytes[12], &v4, 4);
    b.bits = bits < 0 ? 128 : 96 + bits;
  } else if (::inet_pton(AF_INET6, addr.c_str(), b.bytes.data()) == 1) {
    if (bits > 128) return std::nullopt;
    b.bits = bits < 0 ? 128 : bits;
  } else {
    return std::nullopt;
  }
  return b;
}

BoardsFile parse_boards(std::string_view text) {
  BoardsFile f;
  // Faults are gathered rather than stopping at the first, so one reading reports every faulty
  // line.
  auto fault = [&](int line, const std::string& why) {
    if (!f.fault.empty()) f.fault += "; ";
    f.fault += "line " + std::to_string(line) + ": " + why;
  };
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    // Without a final line end, find gives npos and the minimum makes it the end of the text; pos
    // then passes the size and the loop stops.
    const size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') continue;
    size_t at = 0;
    Board b;
    b.line = number;
    b.tag = word(line, at);
    b.key = word(line, at);
    const std::string_view from = word(line, at);
    // The name is the whole rest of the line, so it may contain blanks; the three fields before it
    // may not.
    b.name = trim(line.substr(at));
    if (!good_tag(b.tag)) {
      fault(number, "the tag must be 1 to 8 letters or digits");
      continue;
    }
    if (b.key.empty() || from.empty() || b.name.empty()) {
      fault(number, "a board needs a tag, a key, its addresses and its name");
      continue;
    }
    if (b.key.size() > 64) {  // the longest client user a handshake may carry
      fault(number, "the key is longer than 64 characters");
      continue;
    }
    bool addresses_ok = true;
    if (from == "*") {
      b.anywhere = true;
    } else {
      // The `<=` lets a trailing comma produce one more, empty piece, which parse_address refuses,
      // so "a," is a fault rather than quietly accepted.
      for (size_t a = 0; a <= from.size();) {
        const size_t comma = std::min(from.find(',', a), from.size());
        const std::string_view one = from.substr(a, comma - a);
        const std::optional<AddressBlock> block = parse_address(one);
        if (!block) {
          fault(number, "'" + std::string(one) + "' is not an address or CIDR block");
          addresses_ok = false;
          break;
        }
        b.from.push_back(*block);
        a = comma + 1;
      }
    }
    if (!addresses_ok) continue;
    bool again = false;
    for (const Board& o : f.boards) {
      // Tags are compared without regard to case because player names are matched that way; keys
      // must differ exactly as written.
      if (upper(o.tag) == upper(b.tag)) {
        fault(number, "the tag " + b.tag + " is line " + std::to_string(o.line) + "'s already");
        again = true;
      } else if (o.key == b.key) {
        fault(number, "the key is line " + std::to_string(o.line) + "'s already");
        again = true;
      }
    }
    if (!again) f.boards.push_back(std::move(b));
  }
  // One faulty line empties the list, so a caller never works with part of the file.
  if (!f.fault.empty()) f.boards.clear();
  return f;
}

BoardsFile read_boards(const std::string& path) {
  BoardsFile f;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    f.fault = path + ": " + std::strerror(errno);
    return f;
  }
  struct stat st {};
  std::string text;
  // The checks use the open descriptor, so they apply to the very file that is read, even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    f.fault = path + ": not a file";
  } else if (st.st_mode & (S_IROTH | S_IWOTH)) {
    f.fault = path + " holds the boards' keys and must not be open to others (chmod o-rwx)";
  } else {
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < kMaxFile) text.append(buf, static_cast<size_t>(n));
    if (n < 0) f.fault = path + ": " + std::strerror(errno);
  }
  ::close(fd);
  if (!f.fault.empty()) return f;
  f = parse_boards(text);
  if (!f.fault.empty()) f.fault = path + " " + f.fault;
  // Wipes this copy of the keys; the parsed boards still hold theirs.
  sodium_memzero(text.data(), text.size());
  return f;
}

// Goes through the whole list even after a match, so the time taken does not show which board
// matched. An address that does not parse leaves `from` empty, and then only a board open to "*"
// can match.
const Board* match_board(const std::vector<Board>& boards, std::string_view key, std::string_view address) {
  const auto sent = key_hash(key);
  const std::optional<AddressBlock> from = parse_address(address);
  const Board* found = nullptr;
  for (const Board& b : boards) {
    const auto mine = key_hash(b.key);
    const bool key_ok = sodium_memcmp(sent.data(), mine.data(), sent.size()) == 0;
    bool address_ok = b.anywhere;
    if (from)
      for (const AddressBlock& block : b.from) address_ok = address_ok || block.contains(*from);
    if (key_ok && address_ok && !found) found = &b;
  }
  return found;
}

// Finds the tag by key alone, whatever the address; the result is empty when no board has the key.
std::string tag_of_key(const std::vector<Board>& boards, std::string_view key) {
  const auto sent = key_hash(key);
  std::string tag;
  for (const Board& b : boards) {
    const auto mine = key_hash(b.key);
    if (sodium_memcmp(sent.data(), mine.data(), sent.size()) == 0 && tag.empty()) tag = b.tag;
  }
  return tag;
}

std::optional<std::string> board_player_name(const Board& board, std::string_view sent) {
  // Outer blanks off, inner ones folded to one; not valid_name(): the
  // length is judged on the whole "[TAG]NAME", by the caller.
  std::string name = trimmed_name(sent);
  if (!printable_name(name)) return std::nullopt;
  const std::string own = "[" + upper(board.tag) + "]";
  // The tag is matched without regard to case and then written as the board's own line has it: for
  // tag Abc, "[ABC] Joe" becomes "[Abc]Joe" instead of getting a second tag.
  if (upper(name.substr(0, own.size())) == own) {  // a relay of this board named its caller already
    name = trimmed_name(name.substr(own.size()));
    if (!printable_name(name)) return std::nullopt;
  }
  if (is_board_player_name(name)) return std::nullopt;  // another board's, or [[...
  return "[" + board.tag + "]" + name;
}

// A leading "[" is enough, with no check that the tag belongs to a known board.
bool is_board_player_name(std::string_view name) {
  const std::string t = trimmed_name(name);
  return !t.empty() && t.front() == '[';
}

}  // namespace rb::host
