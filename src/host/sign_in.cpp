/*
 * Turns a caller line into a SignInResult, by name and password or by the fingerprint of a key.
 * Prompter does the sending and reading under time limits; once one of its calls returns false the
 * sign-in ends, and over() picks the reason for the log. Both ways in share ask_name() and a
 * limited number of name prompts, and a new account exists only once accounts.add() has accepted
 * it. Passwords stay in Secret buffers, which are wiped as soon as an answer has been checked or
 * hashed.
 */
#include "host/sign_in.h"

#include <chrono>
#include <cstdint>

#include <sodium.h>

#include "host/boards.h"
#include "host/call_log.h"
#include "host/secret.h"

namespace rb::host {

namespace {

// Also the number of tries a new caller has at choosing a password.
constexpr int kTries = 3;       // wrong passwords before the call ends
// Names refused for their form and names already taken use these up alike.
constexpr int kNamePrompts = 5;  // names asked for before the call ends
constexpr size_t kMinPassword = 8;

SignInResult refused(std::string why) {
  SignInResult r;
  r.why = std::move(why);
  return r;
}

// For use after a Prompter call has returned false. A caller who stopped reading counts as idle
// too, so the log says "no answer" for them.
SignInResult over(const Prompter& p) { return refused(p.idle() ? "no answer" : "hung up"); }

// The sizes are compared first because sodium_memcmp reads a.size() bytes from both sides. Its
// time does not tell where the two differ.
bool same(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Again means the caller has already been told why, so the loops simply prompt once more.
enum class Asked { Name, Again, Gone };

// One name prompt: the name without its outer blanks, or Again once the
// caller has been told what a name may be.
Asked ask_name(Prompter& p, std::string& name) {
  if (!p.ask("\r\nName: ", 30, false, name)) return Asked::Gone;
  if (!valid_name(name))
    return p.say("A name is 1 to 30 letters, digits, blanks or signs.\r\n") ? Asked::Again : Asked::Gone;
  // Trimmed before the bracket test, so a blank typed ahead of "[" cannot hide it.
  name = trimmed_name(name);
  // "[TAG]NAME" is how boards' callers are known here: a name like that
  // signed up on this side could take a board's caller's record.
  if (is_board_player_name(name))
    return p.say("A name may not begin with [ here.\r\n") ? Asked::Again : Asked::Gone;
  return Asked::Name;
}

}  // namespace

// The end of the whole sign-in is fixed here, not at the first prompt: with a limit of 60 seconds
// it falls 300 seconds after construction.
Prompter::Prompter(CallerLine& line, SignInReader& reader, int idle_seconds)
    : line_(line),
      reader_(reader),
      idle_ms_(idle_seconds * 1000),
      end_(std::chrono::steady_clock::now() + std::chrono::seconds(5 * idle_seconds)) {}

void Prompter::limit_writes() {
  line_.set_deadline(std::min(std::chrono::steady_clock::now() + std::chrono::milliseconds(idle_ms_), end_));
}

bool Prompter::say(std::string_view text) {
  limit_writes();
  return line_.send(text);
}

bool Prompter::ask(std::string_view prompt, size_t max_len, bool secret, std::string& answer) {
  using Clock = std::chrono::steady_clock;
  limit_writes();
  if (!line_.send(prompt)) return false;
  auto limit = [&] { return std::min(Clock::now() + std::chrono::milliseconds(idle_ms_), end_); };
  auto deadline = limit();
  uint64_t keys = reader_.keys_seen();
  std::string bytes;
  for (;;) {
    // The reader is tried before the line is waited on, since bytes typed ahead of this prompt may
    // already hold a whole answer.
    const bool done = reader_.next_line(max_len, secret, answer);
    // Sent before `done` is looked at, so the echo of the last keys goes out even when the answer
    // is complete.
    if (!line_.send(reader_.take_output())) return false;
    if (done) return true;
    if (reader_.keys_seen() != keys) {  // a key restarts the limit; telnet commands do not
      keys = reader_.keys_seen();
      deadline = limit();
      limit_writes();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      idle_ = true;
      return false;
    }
    // The cast above cuts to whole milliseconds, so one is added: with 12.7 ms left it gives 12
    // and the wait is 13. A wait that brings nothing goes round the loop and ends at the check
    // above.
    const CallerLine::Got got = line_.receive(bytes, static_cast<int>(left.count()) + 1);
    if (got == CallerLine::Got::Gone) return false;
    if (!bytes.empty()) {
      reader_.feed(bytes);
      // These bytes may be part of a password, and clear() alone would leave them in the buffer.
      sodium_memzero(bytes.data(), bytes.size());
      bytes.clear();
    }
  }
}

// A wait of 0 takes only what has already arrived. The line is drained before the reader, so
// neither holds an answer for the next prompt.
void Prompter::discard_input() {
  std::string bytes;
  while (line_.receive(bytes, 0) == CallerLine::Got::Data && !bytes.empty()) {
    sodium_memzero(bytes.data(), bytes.size());
    bytes.clear();
  }
  reader_.discard_input();
}

// Counts UTF-8 lead bytes, and falls back to the byte count at the first sequence that does not
// fit. "caf" and the bytes c3 a9 give 4; "caf" and a lone e9 also give 4, because e9 calls for
// three bytes and the text ends.
size_t password_length(std::string_view pw) {
  size_t chars = 0;
  for (size_t i = 0; i < pw.size(); ++chars) {
    const uint8_t c = static_cast<uint8_t>(pw[i]);
    const size_t len = c < 0x80                ? 1
                       : c >= 0xc2 && c < 0xe0 ? 2
                       : c >= 0xe0 && c < 0xf0 ? 3
                       : c >= 0xf0 && c < 0xf5 ? 4
                                               : 0;
    // This bound must hold before the loop below reads the bytes that follow.
    if (len == 0 || i + len > pw.size()) return pw.size();
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<uint8_t>(pw[i + k]) & 0xc0) != 0x80) return pw.size();
    i += len;
  }
  return chars;
}

namespace {

// A password typed past the limit is refused whole, never cut to fit.
bool too_long(const Prompter& p, const std::string& pw) {
  // Two limits apply: the reader's 512 bytes and 128 characters. 200 plain letters pass the first
  // and fail the second. overlong() speaks of the last answer read, so ask this before the next
  // prompt.
  return p.overlong() || password_length(pw) > SignInReader::kMaxSecret;
}

constexpr const char* kTooLong = "That is longer than 128 characters.\r\n";

// The password of a known account. Each one is let through by the guard,
// counted with every other call's, before its hash is compared.
SignInResult check_known(Prompter& p, const Accounts& accounts, const Account& known, const Guarded& g,
                         const std::function<void()>& pause) {
  Secret password;
  for (int wrong = 0;;) {
    if (!p.ask("Password: ", SignInReader::kMaxSecretBytes, true, password.text)) return over(p);
    const bool overlong = too_long(p, password.text);
    if (!overlong) {
      // An overlong answer never gets here: it costs a try and the pause, but neither an admission
      // nor a hash.
      const Admission a = g.guard.admit(known.name, g.net, g.now());
      if (!a) {
        password.wipe();
        const bool name = a.verdict == Admission::Verdict::NameLocked;
        p.say(name ? kNameLocked : kAddressLocked);
        return refused(name ? "name locked" : "address locked");
      }
      const bool right = accounts.check_password(known.secret, password.text);
      password.wipe();
      if (right) {
        g.guard.right(a, g.now());
        return {true, known.name, false, {}};
      }
      if (g.note) g.note("wrong password for \"" + log_safe(known.name) + "\"");
      // Reports which locks this wrong password set, if any. A lock ends the call at once, even on
      // the first try.
      const Strike s = Guard::wrong(a);
      if (s.name_locked || s.address_locked) {
        p.say(s.name_locked ? kNameLocked : kAddressLocked);
        return refused(std::string("wrong passwords; locked ") +
                       (s.name_locked ? "\"" + log_safe(known.name) + "\"" : std::string()) +
                       (s.name_locked && s.address_locked ? " and " : "") + (s.address_locked ? g.net : std::string()));
      }
    }
    password.wipe();
    // The pause comes before the count is tested, so the last wrong password costs it as well.
    pause();
    p.discard_input();  // nothing typed during the pause counts
    if (++wrong == kTries) {
      p.say("Wrong password again. Goodbye.\r\n");
      return refused("3 wrong passwords");
    }
    if (!p.say(overlong ? kTooLong : "Wrong password.\r\n")) return over(p);
  }
}

}  // namespace

SignInResult sign_in_with_password(Prompter& p, const Accounts& accounts, const Guarded& g,
                                   const std::function<void()>& pause, const SshLogins* logins) {
  if (!p.say("\r\nWelcome to Rattle-Bones! New callers: type the name you want to play under.\r\n"))
    return over(p);
  std::string name;
  for (int asked = 0; asked < kNamePrompts; ++asked) {
    const Asked got = ask_name(p, name);
    if (got == Asked::Gone) return over(p);
    if (got == Asked::Again) continue;
    // The checks from here on run from accounts to ssh logins to bare player records. Only a name
    // that passes them all is offered as new; each refusal uses up one name prompt.
    const std::optional<Account> known = accounts.find_name(name);
    if (known && known->kind == Account::Kind::Key) {
      if (!p.say("That name belongs to a caller who signs in with an SSH key.\r\n")) return over(p);
      continue;
    }
    if (known && known->kind == Account::Kind::Ssh) {
      if (!p.say("That name belongs to a caller who signs in over SSH.\r\n")) return over(p);
      continue;
    }
    if (known) return check_known(p, accounts, *known, g, pause);
    if (logins && logins->has(name)) {  // a login that has not played yet
      if (!p.say("That name belongs to a caller who signs in over SSH.\r\n")) return over(p);
      continue;
    }
    if (accounts.player_on_record(name)) {
      if (!p.say("That name belongs to a player who calls another way; choose another.\r\n")) return over(p);
      continue;
    }
    if (!p.say("\"" + name + "\" is new here.\r\nChoose a password of at least 8 characters to keep the name.\r\n"))
      return over(p);
    Secret first, again;
    bool chosen = false;
    for (int tries = 0; tries < kTries && !chosen; ++tries) {
      if (!p.ask("Password: ", SignInReader::kMaxSecretBytes, true, first.text)) return over(p);
      const char* unfit = too_long(p, first.text)                    ? kTooLong
                          : password_length(first.text) < kMinPassword ? "That is shorter than 8 characters.\r\n"
                                                                       : nullptr;
      if (unfit) {
        first.wipe();
        if (!p.say(unfit)) return over(p);
        continue;
      }
      if (!p.ask("Password again: ", SignInReader::kMaxSecretBytes, true, again.text)) return over(p);
      // An overlong second answer was not kept whole, so it is refused without being compared.
      chosen = !p.overlong() && same(first.text, again.text);
      again.wipe();
      if (!chosen) {
        first.wipe();
        if (!p.say("The two passwords differ.\r\n")) return over(p);
      }
    }
    if (!chosen) {
      p.say("No password was chosen. Goodbye.\r\n");
      return refused("no password chosen");
    }
    Account a{Account::Kind::Password, name, accounts.hash_password(first.text)};
    first.wipe();
    // An empty hash means hashing failed; stopping here keeps an account without a usable secret
    // from being added.
    if (a.secret.empty()) return refused("the password could not be hashed");
    // The name was free when looked up, but another call may have taken it while the passwords
    // were typed. add() decides, and on failure the caller picks another name.
    if (accounts.add(a)) {
      g.guard.known_from(a.name, g.net, g.now());
      return {true, a.name, true, {}};
    }
    if (!p.say("Someone took that name a moment ago; choose another.\r\n")) return over(p);
  }
  p.say("Goodbye.\r\n");
  return refused("no name given");
}

SignInResult sign_in_with_key(Prompter& p, const Accounts& accounts, const std::string& fingerprint,
                              const SshLogins* logins) {
  // A key that already has a name is signed in without a prompt.
  if (std::optional<Account> known = accounts.find_key(fingerprint))
    return {true, known->name, false, {}};
  if (!p.say("\r\nWelcome to Rattle-Bones! This key is new here: choose the name you will play\r\n"
             "under. It stays with this key.\r\n"))
    return over(p);
  std::string name;
  for (int asked = 0; asked < kNamePrompts; ++asked) {
    const Asked got = ask_name(p, name);
    if (got == Asked::Gone) return over(p);
    if (got == Asked::Again) continue;
    const bool free = !accounts.player_on_record(name) && !(logins && logins->has(name));
    // add() is reached only for a free name and can still fail; the key is then looked up again
    // before the name is called taken.
    if (free && accounts.add({Account::Kind::Key, name, fingerprint}))
      return {true, name, true, {}};
    if (std::optional<Account> mine = accounts.find_key(fingerprint))  // picked on another line meanwhile
      return {true, mine->name, false, {}};
    if (!p.say("That name is taken; choose another.\r\n")) return over(p);
  }
  p.say("Goodbye.\r\n");
  return refused("no name given");
}

}  // namespace rb::host
