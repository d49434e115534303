/*
 * Makes an ed25519 key pair from a 32-byte random seed, stores the seed and public key as hex
 * text, and signs and checks byte strings with the pair. make_or_load_key creates the file when it
 * can and otherwise hands over to load_key, which derives both halves again from the stored seed.
 * The functions that call on libsodium's crypto run need_sodium first, so callers need no start-up
 * step of their own.
 */
#include "league/keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace rb::league {

namespace {

constexpr std::string_view kHeader = "Rattle-Bones league key (ed25519). Keep this file private.\n";

// sodium_init returns 1 when the library is already running, so repeated calls are fine and just a
// negative result is a failure.
void need_sodium() {
  if (sodium_init() < 0) throw LeagueError("libsodium could not start");
}

}  // namespace

// sodium_memzero is used because a plain memset on a dying object may be dropped by the optimiser.
KeyPair::~KeyPair() { sodium_memzero(secret.data(), secret.size()); }

std::string to_hex(const unsigned char* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Bytes are stored as they are decoded, so after a false return `out` may hold the first few;
// callers must ignore it then. "4a" gives 4 << 4 | 10 = 74.
bool from_hex(std::string_view hex, unsigned char* out, size_t n) {
  if (hex.size() != n * 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < n; ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

KeyPair load_key(const std::string& path) {
  need_sodium();
  const std::string real = resolve_path(path);
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0)
    throw LeagueError(path + " is missing: run \"ratlbone LEAGUE KEY\" to make this board's key");
  // 077 covers all group and other bits: mode 0640 leaves 040 and is refused, 0600 leaves 0.
  if (st.st_mode & 077)
    throw LeagueError(path + " can be read by others: chmod 600 " + path);
  std::string text;
  try {
    text = read_file(real);
  } catch (const std::exception&) {
    throw LeagueError(path + " cannot be read");
  }
  KeyPair k;
  const std::vector<std::string> lines = split_lines(text);
  std::array<unsigned char, 32> seed{};
  // The line count is tested before lines[1] is touched. The public line is not read, since the
  // public key is worked out from the seed.
  const bool ok = lines.size() >= 2 && lines[1].rfind("secret ", 0) == 0 && from_hex(lines[1].substr(7), seed);
  if (!ok) throw LeagueError(path + " is damaged");
  crypto_sign_seed_keypair(k.public_key.data(), k.secret.data(), seed.data());
  sodium_memzero(seed.data(), seed.size());
  return k;
}

KeyPair make_or_load_key(const std::string& path) {
  need_sodium();
  const std::string real = resolve_path(path);
  // O_EXCL makes creation itself the test for an existing file, so two starts at once cannot both
  // write a key; the later one gets EEXIST and loads.
  int fd = ::open(real.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return load_key(path);
    throw LeagueError(path + " cannot be created: " + std::strerror(errno));
  }
  KeyPair k;
  std::array<unsigned char, 32> seed{};
  randombytes_buf(seed.data(), seed.size());
  crypto_sign_seed_keypair(k.public_key.data(), k.secret.data(), seed.data());
  std::string text = std::string(kHeader) + "secret " + to_hex(seed) + "\npublic " + to_hex(k.public_key) + "\n";
  sodium_memzero(seed.data(), seed.size());
  ::fchmod(fd, 0600);  // whatever the umask said
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       ::fsync(fd) == 0;
  sodium_memzero(text.data(), text.size());
  ::close(fd);
  // A partial file must go, or the next run would find it, take the load path and report it as
  // damaged.
  if (!written) {
    ::unlink(real.c_str());
    throw LeagueError(path + " could not be written");
  }
  return k;
}

std::string sign(const KeyPair& k, std::string_view message) {
  need_sodium();
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(), k.secret.data());
  return sig;
}

bool verify(const PublicKey& key, std::string_view message, std::string_view signature) {
  need_sodium();
  // The libsodium call takes no signature length and reads 64 bytes, so a short signature has to
  // be stopped here.
  if (signature.size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     key.data()) == 0;
}

}  // namespace rb::league
