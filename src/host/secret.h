#pragma once
// A password while it is needed: one buffer, never grown (so no copy is left
// behind in freed memory), wiped when it goes.
#include <string>

#include <sodium.h>

#include "host/signin_reader.h"

namespace rb::host {

class Secret {
 public:
  Secret() { text.reserve(SignInReader::kMaxSecretBytes + 1); }
  ~Secret() { wipe(); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  void wipe() {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
  }
  std::string text;
};

}  // namespace rb::host
