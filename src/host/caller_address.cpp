/*
 * Turns a caller's address text into one form to show and one to count by, and tests it against a
 * list of fronts. parse_address() does the reading and keeps IPv4 in mapped form, so both
 * spellings of an IPv4 address come out alike. Text that is no single address gives "" or false.
 */
#include "host/caller_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <optional>

namespace rb::host {

namespace {

bool v4_mapped(const AddressBlock& b) {
  for (int i = 0; i < 10; ++i)
    if (b.bytes[i]) return false;
  return b.bytes[10] == 0xff && b.bytes[11] == 0xff;
}

// A single address (not a block).
std::optional<AddressBlock> one_address(std::string_view text) {
  if (text.find('/') != std::string_view::npos) return std::nullopt;
  return parse_address(text);
}

}  // namespace

std::string plain_address(std::string_view address) {
  const std::optional<AddressBlock> a = one_address(address);
  if (!a) return {};
  char text[INET6_ADDRSTRLEN] = "";
  // The IPv4 address sits in the last four of the 16 bytes.
  if (v4_mapped(*a))
    ::inet_ntop(AF_INET, &a->bytes[12], text, sizeof text);
  else
    ::inet_ntop(AF_INET6, a->bytes.data(), text, sizeof text);
  return text;
}

std::string address_net(std::string_view address) {
  std::optional<AddressBlock> a = one_address(address);
  if (!a) return {};
  if (v4_mapped(*a)) return plain_address(address);
  // Clears the last 64 bits: 2001:db8:1:2:3:4:5:6 is counted as 2001:db8:1:2::/64.
  std::memset(&a->bytes[8], 0, 8);
  char text[INET6_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET6, a->bytes.data(), text, sizeof text);
  return std::string(text) + "/64";
}

bool Fronts::add(std::string_view block) {
  const std::optional<AddressBlock> b = parse_address(block);
  if (!b) return false;
  blocks_.push_back(*b);
  return true;
}

bool Fronts::holds(std::string_view address) const {
  const std::optional<AddressBlock> a = one_address(address);
  if (!a) return false;
  for (const AddressBlock& b : blocks_)
    if (b.contains(*a)) return true;
  return false;
}

}  // namespace rb::host
