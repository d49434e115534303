#pragma once
// The board's signing key pair (libsodium ed25519) in RATLBONE.KEY, mode 600,
// and the signatures over packets.
#include <array>
#include <string>
#include <string_view>

#include "league/settings.h"

namespace rb::league {

inline constexpr const char* kKeyFile = "RATLBONE.KEY";

// The secret half never leaves this type except into the key file.
struct KeyPair {
  PublicKey public_key{};
  std::array<unsigned char, 64> secret{};  // libsodium's seed + public key
  ~KeyPair();
};

std::string to_hex(const unsigned char* bytes, size_t n);
template <size_t N>
std::string to_hex(const std::array<unsigned char, N>& a) {
  return to_hex(a.data(), N);
}
// Exactly 2 * N hex digits (either case).
bool from_hex(std::string_view hex, unsigned char* out, size_t n);
template <size_t N>
bool from_hex(std::string_view hex, std::array<unsigned char, N>& a) {
  return from_hex(hex, a.data(), N);
}

// Makes RATLBONE.KEY when there is none (created exclusively, mode 600);
// returns the pair either way.
KeyPair make_or_load_key(const std::string& path = kKeyFile);
// Raises LeagueError when the file is missing, damaged, or readable by
// others than its owner.
KeyPair load_key(const std::string& path = kKeyFile);

std::string sign(const KeyPair& k, std::string_view message);  // 64 bytes
bool verify(const PublicKey& key, std::string_view message, std::string_view signature);

}  // namespace rb::league
