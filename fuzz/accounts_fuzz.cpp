// RATLBONE.ACC from arbitrary bytes (a damaged or hand-edited file): the
// host's account reader skips what it cannot use and finds only accounts
// with a valid name and a secret on one line.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/accounts.h"

namespace {

const std::string& folder() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/accounts-fuzz-XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    if (!d) std::abort();
    return std::string(d);
  }();
  return dir;
}

void check(const std::optional<rb::host::Account>& a) {
  if (!a) return;
  if (!rb::host::valid_name(a->name) || a->secret.empty()) __builtin_trap();
  if (a->secret.find('\n') != std::string::npos || a->name.find('\t') != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(folder() + "/" + rb::host::Accounts::kFileName, std::ios::binary | std::ios::trunc) << bytes;
  const rb::host::Accounts accounts(folder());
  // Names and keys taken from the input itself, so matches happen.
  const size_t tab = bytes.find('\t');
  const std::string name = tab == std::string::npos ? bytes.substr(0, 30) : bytes.substr(tab + 1, 30);
  check(accounts.find_name(name));
  check(accounts.find_name(rb::host::trimmed_name(name)));
  const size_t last = bytes.rfind('\t');
  check(accounts.find_key(last == std::string::npos ? std::string() : bytes.substr(last + 1, bytes.find('\n', last) - last - 1)));
  return 0;
}
