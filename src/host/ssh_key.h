#pragma once
// The public key a caller signed in with, as OpenSSH tells it when
// ExposeAuthInfo is on: SSH_USER_AUTH names a file whose lines are the
// methods that succeeded ("publickey ssh-ed25519 AAAA..."). The key is known
// by its fingerprint, written the way ssh-keygen -l does (SHA256:...).
#include <optional>
#include <string>
#include <string_view>

namespace rb::host {

// The fingerprint of the first public key in the text of SSH_USER_AUTH's
// file, or nothing when no well-formed key is there.
std::optional<std::string> key_fingerprint(std::string_view auth_info);

}  // namespace rb::host
