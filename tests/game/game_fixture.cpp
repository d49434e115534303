/*
 * Drives the table code against scripted keys and dice, and turns what came out into values a test
 * can compare. Simulated time paces the caller's keys, and an exception thrown from the link ends
 * a run whose script is used up. Both that exception and a session's end become the return value
 * of `run`. The game, the link and the text sent so far outlive a run, so a second `run` carries
 * on from the first.
 */
#include "game/game_fixture.h"

#include <algorithm>
#include <regex>

#include "door/screen_library.h"
#include "game/table.h"
#include "game/player.h"

namespace rb::test {

PacedLink::PacedLink(FakeClock& clock) : clock_(clock), last_read_(clock.time_of_day()) {
  open = true;
}

void PacedLink::keys(std::string_view text, double gap) {
  for (char c : text) script_.push_back({c, gap});
}

bool PacedLink::serial_data_waiting() {
  const double now = clock_.time_of_day();
  // With the script empty, the table still gets ten seconds of fake time after the last read, so
  // pauses and final drawing finish before the throw unwinds it.
  if (script_.empty()) {
    if (now >= last_read_ + 10) throw ScriptDone{};
    return false;
  }
  return now >= last_read_ + script_.front().gap;
}

int PacedLink::serial_read() {
  if (!serial_data_waiting()) return 0;
  const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  lowest_frame = std::min(lowest_frame, frame);
  highest_frame = std::max(highest_frame, frame);
  const char c = script_.front().ch;
  script_.pop_front();
  // The carrier drops as the last key is handed over, so that key is still received.
  if (script_.empty() && drop_when_drained) carrier_lost = true;
  last_read_ = clock_.time_of_day();
  return static_cast<uint8_t>(c);
}

void ChatConsole::release() {
  // Both console polls come through here, and each stage waits for the one before: the caller's
  // script drains, the sysop's keys move over and are used up, then the caller's reply is queued
  // once.
  if (released_ || !link_.script_empty()) return;
  if (!after_caller.empty()) {
    keys.insert(keys.end(), after_caller.begin(), after_caller.end());
    after_caller.clear();
  } else if (!keys.empty()) {
    return;
  } else if (!caller_then.empty()) {
    link_.keys(caller_then);
    released_ = true;
  }
}

std::string ChatConsole::read_key() {
  release();
  return ScriptedConsole::read_key();
}

bool ChatConsole::key_waiting() {
  release();
  return ScriptedConsole::key_waiting();
}

std::string placeholder_library() {
  constexpr int kCount = 60;
  std::vector<std::string> texts;
  for (int n = 1; n <= kCount; ++n) texts.push_back("\x1bP\x17\x46{" + std::to_string(n) + "}");
  std::string index, body;
  // Positions in the index count from 1 and include the index itself. Text 1 is 7 bytes long, so
  // text 2 starts 7 after it.
  int32_t start = kCount * kIndexEntrySize + 1;
  for (const std::string& t : texts) {
    index += encode_index_entry({start, static_cast<int32_t>(t.size()), "placeholder"});
    body += t;
    start += static_cast<int32_t>(t.size());
  }
  return index + body;
}

GameFixture::GameFixture() {
  dir.write("RATLBONE.SLB", placeholder_library());
  DoorState& d = s.d;
  d.game_title = "Rattle-Bones";
  d.base_name = "RATLBONE";
  d.version_text = "1.3";
  d.user_name = "TEST PLAYER";
  d.local_mode = 0;
  d.port_open = -1;
  d.ansi_mode = 1;
  d.door_phase = 2;
  d.local_erase = "\x1d \x1d";
  d.remote_erase = "\b \b";
  d.session_start = static_cast<int32_t>(clock.time_of_day());
  d.session_end = d.session_start + 6 * 3600;
  s.cfg.hands_per_day = 40;
  s.cfg.extra_days = 2;
  s.cfg.play_ahead_day = 31;
  g.t.today = static_cast<int16_t>(clock.day());
  g.t.day_played = g.t.today;
  g.t.hand_countdown = s.cfg.hands_per_day;
  g.play_ahead_saved = s.cfg.play_ahead_day;
  for (auto& h : g.player.hands_allowed) h = 40;
}

std::vector<int> GameFixture::screens() const {
  std::vector<int> out;
  static const std::regex marker(R"(\{(\d+)\})");
  for (std::sregex_iterator it(link.sent.begin(), link.sent.end(), marker), end; it != end; ++it)
    out.push_back(std::stoi((*it)[1]));
  return out;
}

std::string GameFixture::text_at(int row, int col, size_t len) const {
  return s.screen.row_text(row).substr(static_cast<size_t>(col - 1), len);
}

int GameFixture::fg_at(int row, int col) const { return s.screen.cell(row, col).attr & 0x0F; }
// Three bits only, leaving out the top one: attribute 0x1F gives background 1 and foreground 15.
int GameFixture::bg_at(int row, int col) const { return (s.screen.cell(row, col).attr >> 4) & 0x07; }

int GameFixture::run(Step first) {
  try {
    run_table(g, first);
  } catch (const ScriptDone&) {
    return -1;
  } catch (const SessionEnd& e) {
    return e.reason;
  }
}

void GameFixture::push_roll(int a, int b, int c) {
  // A roll uses 13 faces, so one that is refused leaves all 13 queued.
  for (int i = 0; i < 4; ++i) random.push_face(a);
  for (int i = 0; i < 4; ++i) random.push_face(b);
  for (int i = 0; i < 5; ++i) random.push_face(c);
}

void GameFixture::load_record() { load_player(g); }

void GameFixture::returning_player(int32_t money, int16_t allowed, int16_t played) {
  // Loading comes first, since it would replace the allowance and hands played set below.
  // `hand_countdown` is not derived from `played` here.
  load_record();
  g.t.new_player = 0;
  const auto d = static_cast<size_t>(g.t.day_played);
  g.player.hands_allowed[d] = allowed;
  g.player.hands_played[d] = played;
  g.t.money = money;
}

}  // namespace rb::test
