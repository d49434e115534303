/*
 * Finds the first usable public key in a text of several lines and returns its SHA-256 fingerprint
 * in the form ssh-keygen prints. key_fingerprint() picks the base64 field out of each "publickey"
 * line, and fingerprint_of() decodes, hashes and encodes it. A line that does not fit is skipped,
 * and nullopt means that none did.
 */
#include "host/ssh_key.h"

#include <vector>

#include <sodium.h>

namespace rb::host {

namespace {

std::optional<std::string> fingerprint_of(const std::string& base64) {
  if (base64.empty() || base64.size() > 16384) return std::nullopt;
  // Base64 decodes to about three quarters of its length, so a buffer as long as the text is
  // enough.
  std::vector<unsigned char> blob(base64.size());
  size_t len = 0;
  // With no end pointer given, libsodium fails unless the whole text is valid base64, so trailing
  // characters reject the key.
  if (sodium_base642bin(blob.data(), blob.size(), base64.data(), base64.size(), nullptr, &len,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < 4)
    return std::nullopt;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, blob.data(), len);
  // The 32-byte digest takes 44 characters and a closing zero; without its one "=" 43 remain.
  char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  std::string fp = std::string("SHA256:") + text;
  while (fp.back() == '=') fp.pop_back();  // ssh-keygen leaves the padding off
  return fp;
}

}  // namespace

std::optional<std::string> key_fingerprint(std::string_view auth_info) {
  size_t pos = 0;
  while (pos < auth_info.size()) {
    size_t end = auth_info.find('\n', pos);
    if (end == std::string_view::npos) end = auth_info.size();
    const std::string_view line = auth_info.substr(pos, end - pos);
    // After a last line without a newline this lies past the end, which stops the loop.
    pos = end + 1;
    // "publickey TYPE BASE64"
    constexpr std::string_view kMethod = "publickey ";
    if (line.substr(0, kMethod.size()) != kMethod) continue;
    const std::string_view rest = line.substr(kMethod.size());
    const size_t sp = rest.find(' ');
    if (sp == std::string_view::npos || sp == 0) continue;
    std::string_view b64 = rest.substr(sp + 1);
    if (const size_t sp2 = b64.find(' '); sp2 != std::string_view::npos) b64 = b64.substr(0, sp2);
    if (!b64.empty() && b64.back() == '\r') b64.remove_suffix(1);
    if (auto fp = fingerprint_of(std::string(b64))) return fp;
  }
  return std::nullopt;
}

}  // namespace rb::host
