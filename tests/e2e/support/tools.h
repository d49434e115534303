#pragma once
// Tests that need a tool from outside (libfaketime, socat, a telnet client,
// binkd ...). On a developer's machine without it such a test is skipped;
// under CI (CI=true) every tool is installed, so a missing one fails the test
// instead of letting it pass unseen.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace e2e {

inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace e2e

// Ends the test (or its SetUp) when `present` is false: a skip, or a failure
// under CI. `what` names the tool for the message.
#define RB_NEEDS_TOOL(present, what)                                                   \
  do {                                                                                 \
    if (!(present)) {                                                                  \
      if (::e2e::under_ci()) {                                                         \
        GTEST_FAIL() << what << " is missing (CI=true: every test tool must be there)"; \
      }                                                                                \
      GTEST_SKIP() << what << " is missing (scripts/install-deps.sh installs it)";    \
    }                                                                                  \
  } while (0)
