#include "host/sign_in.h"

#include "host/guard.h"

#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_session.h"

namespace rb::host {
namespace {

using test::TempDir;

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The caller at the other end of a socket: types its name at the name
// prompt and the next of `passwords` at each password prompt, as a person
// does who waits to be asked.
class Caller {
 public:
  Caller(int fd, std::string name, std::vector<std::string> passwords)
      : fd_(fd), name_(std::move(name)), passwords_(std::move(passwords)), thread_([this] { run(); }) {}
  ~Caller() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
  }
  // Types without being asked (from the host's side of the test).
  void type(const std::string& keys) const { ASSERT_EQ(::write(fd_, keys.data(), keys.size()), ssize_t(keys.size())); }

 private:
  void run() {
    std::string seen;
    size_t names = 0, asked = 0;
    char buf[512];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return;
      seen.append(buf, size_t(n));
      if (count(seen, "Name: ") > names) {
        ++names;
        type(name_ + "\r");
      }
      while (count(seen, "Password: ") > asked && asked < passwords_.size()) type(passwords_[asked++] + "\r");
    }
  }

  int fd_;
  std::string name_;
  std::vector<std::string> passwords_;
  std::thread thread_;
};

// Each wrong password costs the pause, and whatever the caller types while
// it lasts (here the right password, typed too soon) is dropped, not taken
// as the next try.
TEST(HostSignIn, AWrongPasswordCostsThePauseAndWhatIsTypedMeanwhileIsDropped) {
  struct Case {
    const char* name;
    std::vector<std::string> passwords;
    bool ok;
    const char* why;
    int pauses;
  } cases[] = {
      {"right at the third try", {"wrong one", "wrong two", "correct horse"}, true, "", 2},
      {"three wrong end the call", {"wrong one", "wrong two", "wrong six"}, false, "3 wrong passwords", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Accounts accounts(dir.path());
    ASSERT_TRUE(accounts.add({Account::Kind::Password, "Bo", accounts.hash_password("correct horse")}));
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    CallerLine line(fds[0], fds[0]);
    SignInReader reader(false);
    Prompter prompter(line, reader, 10);
    // Rules loose enough that the case's own wrong passwords lock nothing.
    Guard guard(dir.path(), accounts.lock_path(), GuardRules{10, 100, 900, 900});
    const Guarded g{guard, "192.0.2.7", [] { return int64_t{1000}; }};
    SignInResult got;
    int pauses = 0;
    {
      Caller caller(fds[1], "bo", c.passwords);
      got = sign_in_with_password(prompter, accounts, g, [&] {
        ++pauses;
        caller.type("correct horse\r");
        // The host reads nothing until the pause is over: wait until the
        // keys have arrived on its side, as a second's wait would see them.
        pollfd p{fds[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 10000), 1);
      });
      EXPECT_EQ(got.ok, c.ok);
      EXPECT_EQ(got.why, c.why);
      EXPECT_EQ(pauses, c.pauses);
      if (c.ok) {
        EXPECT_EQ(got.name, "Bo");
      }
      ::shutdown(fds[0], SHUT_WR);
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

// A new key cannot pick an ssh login's name, whether or not it has played.
TEST(HostSignIn, ANewKeyCannotTakeAnSshLoginsName) {
  TempDir dir;  // its group is this process's own: its login is one of the group's
  const passwd* me = ::getpwuid(::geteuid());
  ASSERT_TRUE(me);
  const SshLogins logins(dir.path());
  ASSERT_TRUE(logins.has(me->pw_name));
  for (const bool known_logins : {true, false}) {
    SCOPED_TRACE(known_logins ? "with the logins" : "without");
    const Accounts accounts(dir.path());
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    CallerLine line(fds[0], fds[0]);
    SignInReader reader(false);
    Prompter prompter(line, reader, 10);
    SignInResult got;
    {
      Caller caller(fds[1], me->pw_name, {});
      got = sign_in_with_key(prompter, accounts, "SHA256:newkey", known_logins ? &logins : nullptr);
      ::shutdown(fds[0], SHUT_WR);
    }
    EXPECT_EQ(got.ok, !known_logins) << got.why;
    EXPECT_EQ(accounts.find_key("SHA256:newkey").has_value(), !known_logins);
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

}  // namespace
}  // namespace rb::host
