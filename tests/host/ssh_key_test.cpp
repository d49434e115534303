/*
 * Checks that key_fingerprint finds the publickey line in a text listing sign-in methods and
 * returns the key's SHA256 fingerprint, or nothing when no line holds a usable key.
 */
#include "host/ssh_key.h"

#include <gtest/gtest.h>

namespace rb::host {
namespace {

// Made with ssh-keygen -t ed25519; its fingerprint as ssh-keygen -l prints it.
const std::string kKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDfTHQEBYjMM9gvubh1iA/t9s5KL4piz252lJkgWZTNW";
const std::string kPrint = "SHA256:EVbYAMK3Y2TcWjI0b/CCDrsVMFA9RqAWzDPz983jvW0";

TEST(HostSshKey, TheFingerprintIsSshKeygens) {
  EXPECT_EQ(key_fingerprint("publickey " + kKey + "\n"), kPrint);
  // Other methods before the key, a comment after it and a CR LF ending change nothing.
  EXPECT_EQ(key_fingerprint("password\npublickey " + kKey + " comment\r\n"), kPrint);
}

TEST(HostSshKey, NoKeyNoFingerprint) {
  // substr(12) cuts off "ssh-ed25519 ", leaving the key data without its type.
  for (const std::string& text : {std::string(), std::string("password\n"), std::string("publickey ssh-ed25519\n"),
                                  std::string("publickey ssh-ed25519 !!!notbase64\n"),
                                  std::string("keyboard-interactive\n"), "publickey  " + kKey.substr(12) + "\n"})
    EXPECT_FALSE(key_fingerprint(text)) << text;
}

}  // namespace
}  // namespace rb::host
