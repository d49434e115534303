#pragma once
// Where a call comes from, as the guard counts it: an IPv4 address as
// itself (also when a dual-stack socket shows it as ::ffff:a.b.c.d), an
// IPv6 address by its /64 (one site, however many addresses it hands out),
// and no address at all behind a front the sysop named (websockify, an SSH
// tunnel, a relay): there every caller shares the front's address, so it
// tells nothing about who is typing.
#include <string>
#include <string_view>
#include <vector>

#include "host/boards.h"

namespace rb::host {

// The address in its plain form: IPv4-mapped IPv6 as IPv4, IPv6 as
// inet_ntop writes it; "" for anything that is not an address.
std::string plain_address(std::string_view address);

// What the guard counts a call against: "192.0.2.7", "2001:db8:1:2::/64";
// "" for no address.
std::string address_net(std::string_view address);

class Fronts {
 public:
  // Adds "127.0.0.1", "10.8.0.0/24", "::1" ...; false for anything else.
  bool add(std::string_view block);
  bool holds(std::string_view address) const;
  bool empty() const { return blocks_.empty(); }

 private:
  std::vector<AddressBlock> blocks_;
};

}  // namespace rb::host
