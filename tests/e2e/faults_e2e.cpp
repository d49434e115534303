// A caller hanging up at every kind of wait the door has: the title, the
// title picture, the opening menu, the standings pages, bet entry, the dice,
// the end-of-hands menu, the extra-day calendar, a sysop chat, and the
// closing "Updating" step. Whatever the moment, the door returns to the BBS
// with exit code 0, the player file holds whole records with what the session
// had stored, the other players are untouched, and the activity log has one
// entry for the session.
#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>

#include <gtest/gtest.h>

#include "e2e/support/door.h"
#include "e2e/support/e2e2_sessions.h"
#include "e2e/support/game_view.h"
#include "e2e/support/keys.h"
#include "e2e/support/node_dir.h"
#include "e2e/support/steps.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

Day test_day() { return session_day("@2025-03-14 20:00:00"); }

constexpr int kOthers = 14;  // enough for a second standings page with the caller
const std::string kCaller = "JOHN SMITH";

rb::PlayerRecord other_player(int i, const Day& day) {
  rb::PlayerRecord p;
  p.player_name = rb::fixed_text("PLAYER " + std::to_string(i + 1), 30);
  p.month_score = rb::to_fixed(1000 + 37 * i);
  p.daily_scores[static_cast<size_t>(day.day)] = rb::to_fixed(i);
  p.days_played = 1;
  p.loans = 500;
  for (size_t d = 1; d <= 31; ++d) p.hands_allowed[d] = 5;
  p.played_flags[static_cast<size_t>(day.day)] = -1;
  p.hands_played[static_cast<size_t>(day.day)] = 5;
  p.last_played = day.date;
  return p;
}

// The caller as a returning player: played today, hands left, money saved.
rb::PlayerRecord returning_caller(const Day& day) {
  rb::PlayerRecord p;
  p.player_name = rb::fixed_text(kCaller, 30);
  p.month_score = rb::to_fixed(1234);
  p.daily_scores[static_cast<size_t>(day.day)] = rb::to_fixed(234);
  p.days_played = 1;
  p.loans = 500;
  for (size_t d = 1; d <= 31; ++d) p.hands_allowed[d] = 5;
  p.played_flags[static_cast<size_t>(day.day)] = -1;
  p.hands_played[static_cast<size_t>(day.day)] = 2;
  p.last_played = day.date;
  return p;
}

// A month under way: the champions file with today's maintenance done, and
// the other players' records (the caller's first when `returning`).
void seed_month(const NodeDir& node, const Day& day, bool returning) {
  node.write_file("RATLBONE.CHP", unscored_champions(day, static_cast<int16_t>(day.day)).encode());
  std::string dat;
  if (returning) dat += returning_caller(day).encode();
  for (int i = 0; i < kOthers; ++i) dat += other_player(i, day).encode();
  node.write_file("RATLBONE.DAT", dat);
}

// What the player file must hold for the caller afterwards.
enum class Stored {
  Nothing,    // no record for the caller
  Unfunded,   // a new record, before the table lent the first $500
  Returning,  // the seeded record as it was
  Funded,     // at the table with the house's $500 and no hand played
  OneHand,    // the $500 and one hand played without stakes
  MaybeHand,  // $10 on "4": no hand, or one hand settled
};

struct FaultCase {
  const char* label;
  bool returning = false;
  bool title_picture = false;
  void (*edit)(ConfigLines&) = nullptr;
  // Brings the session to the wait and hangs up there.
  std::function<::testing::AssertionResult(Door&, const Steps&)> reach;
  Stored stored;
  std::vector<const char*> reasons = {"Carrier Dropped"};
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.label; }

using Result = ::testing::AssertionResult;

Result at_title(Door& d, const Steps&) { return d.wait_for_text("Press Any Key"); }

Result at_title_picture(Door& d, const Steps&) {
  if (auto r = d.wait_for_text("Press Any Key"); !r) return r;
  const size_t mark = d.raw().size();
  if (auto r = d.send(" "); !r) return r;
  // The picture's last piece has gone out: the door pauses on it.
  std::string ans;
  {
    std::ifstream f(fs::path(RB_ASSET_DIR) / "RATLBONE.ANS", std::ios::binary);
    ans.assign(std::istreambuf_iterator<char>(f), {});
  }
  const std::string tail = ans.substr(ans.size() - std::min<size_t>(ans.size(), 17), 16);
  return d.wait_for_raw(tail, mark);
}

Result at_menu(Door& d, const Steps& st) {
  if (auto r = d.wait_for_text("Press Any Key"); !r) return r;
  if (auto r = d.send(" "); !r) return r;
  return st.shown(d, 25);
}

Result at_standings_page(Door& d, const Steps& st) {
  if (auto r = at_menu(d, st); !r) return r;
  if (auto r = d.send("2"); !r) return r;
  if (auto r = st.shown(d, 26); !r) return r;
  return st.shown(d, 19);  // the "more" prompt after twelve players
}

Result at_bet_entry(Door& d, const Steps& st) {
  if (auto r = st.to_board(d); !r) return r;
  if (auto r = d.send("B"); !r) return r;
  return st.shown(d, 54);
}

Result in_the_dice(Door& d, const Steps& st) {
  if (auto r = st.to_board(d); !r) return r;
  if (auto r = st.bet(d, "10", 3, 1); !r) return r;
  const size_t mark = d.raw().size();
  if (auto r = d.send(" "); !r) return r;
  // The first frame of the first die.
  return d.wait_for_raw("\x1b[18;57H", mark);
}

Result at_end_of_hands(Door& d, const Steps& st) {
  if (auto r = st.to_board(d); !r) return r;
  if (auto r = d.send("D"); !r) return r;
  return st.shown(d, 39);
}

// One hand a day and two extra days: the day's only hand, then on to an
// extra day, whose calendar asks whether to play one.
Result at_calendar(Door& d, const Steps& st) {
  if (auto r = st.to_board(d); !r) return r;
  if (auto r = d.send(" "); !r) return r;
  if (auto r = st.shown(d, 42); !r) return r;
  if (auto r = d.send("C"); !r) return r;
  if (auto r = st.shown(d, 43); !r) return r;
  if (auto r = d.send("Y"); !r) return r;
  if (auto r = st.shown(d, 30); !r) return r;
  return st.shown(d, 31);
}

Result in_a_chat(Door& d, const Steps& st) {
  if (auto r = st.to_board(d); !r) return r;
  if (auto r = d.console_send(keys::kF7); !r) return r;
  if (auto r = st.shown(d, 22); !r) return r;
  return d.send("ahoy");
}

// The last answer and the hang-up together: the door is ending anyway.
Result while_updating(Door& d, const Steps& st) {
  if (auto r = at_end_of_hands(d, st); !r) return r;
  if (auto r = d.send("Q"); !r) return r;
  if (auto r = st.shown(d, 41); !r) return r;
  return d.send("N");
}

class HangUp : public ::testing::TestWithParam<FaultCase> {
 protected:
  NodeDir node;
  Day day = test_day();
};

TEST_P(HangUp, LeavesWholeRecordsAndOneLogEntry) {
  const FaultCase& k = GetParam();
  if (std::string(k.label) == "ExtraDayCalendar" && day.day == 1) GTEST_SKIP() << "no day of the month was missed yet";
  ConfigLines cfg = node.config("DOOR.SYS");
  if (k.edit) k.edit(cfg);
  node.write_config(cfg);
  CallerInfo c;
  c.minutes = 60;
  node.write_door_sys(c);
  seed_month(node, day, k.returning);
  if (k.title_picture) {
    const fs::path ans = fs::path(RB_ASSET_DIR) / "RATLBONE.ANS";
    if (!fs::exists(ans)) GTEST_SKIP() << "the build ships no title picture";
    fs::copy_file(ans, node.file("RATLBONE.ANS"));
  }
  const std::string others_before = node.read_file("RATLBONE.DAT").substr(k.returning ? rb::kPlayerRecordSize : 0);
  Steps steps(node, cfg);

  DoorOptions o;
  o.args = {"FOSSIL"};
  o.dir = node.path();
  o.link = CallerLink::SocketStdio;
  o.console = true;
  o.env = day.env;
  Door d(std::move(o));
  ASSERT_TRUE(k.reach(d, steps));
  d.hang_up();
  ASSERT_EQ(d.wait_exit(10), 0) << d.dump();

  // Whole records; the others exactly as they were, in their places.
  const size_t size = node.dat_size();
  ASSERT_EQ(size % rb::kPlayerRecordSize, 0u) << size;
  const std::vector<rb::PlayerRecord> players = node.players();
  std::vector<rb::PlayerRecord> callers;
  std::string others;
  for (const rb::PlayerRecord& p : players) {
    if (p.player_name == rb::fixed_text(kCaller, 30)) callers.push_back(p);
    else others += p.encode();
  }
  EXPECT_EQ(others, others_before) << "another player's record changed";

  const size_t today = static_cast<size_t>(day.day);
  if (k.stored == Stored::Nothing) {
    EXPECT_TRUE(callers.empty());
  } else {
    ASSERT_EQ(callers.size(), 1u) << "one record for the caller";
    const rb::PlayerRecord& p = callers[0];
    const int64_t money = rb::fixed_to_dollars(p.month_score);
    EXPECT_EQ(p.days_played, 1);
    EXPECT_EQ(p.played_flags[today], -1);
    EXPECT_EQ(p.last_played, day.date);
    switch (k.stored) {
      case Stored::Unfunded:
        EXPECT_EQ(money, 0);
        EXPECT_EQ(p.loans, 0);
        EXPECT_EQ(p.hands_played[today], 0);
        break;
      case Stored::Returning: {
        const rb::PlayerRecord was = returning_caller(day);
        EXPECT_EQ(money, rb::fixed_to_dollars(was.month_score)) << "the saved money";
        EXPECT_EQ(p.daily_scores[today], was.daily_scores[today]) << "the day's score";
        EXPECT_EQ(p.loans, was.loans);
        EXPECT_EQ(p.hands_played[today], was.hands_played[today]);
        EXPECT_TRUE(p.encode() == was.encode()) << "the returning player's record changed";
        break;
      }
      case Stored::Funded:
        EXPECT_EQ(money, 500);
        EXPECT_EQ(p.loans, 500);
        EXPECT_EQ(p.hands_played[today], 0);
        break;
      case Stored::OneHand:
        EXPECT_EQ(money, 500);
        EXPECT_EQ(p.loans, 500);
        EXPECT_EQ(p.hands_played[today], 1);
        break;
      case Stored::MaybeHand:
        // Either the hang-up stopped the roll, or the hand was settled whole
        // ($10 on "4" loses 10 or wins 50 times 10).
        EXPECT_EQ(p.loans, 500);
        if (p.hands_played[today] == 0) EXPECT_EQ(money, 500);
        else EXPECT_TRUE(p.hands_played[today] == 1 && (money == 490 || money == 1000)) << money;
        break;
      case Stored::Nothing:
        break;
    }
  }

  const std::vector<std::string> log = node.log_lines();
  ASSERT_EQ(log.size(), 3u) << node.read_file("RATLBONE.LOG");
  EXPECT_EQ(log[0], std::string(58, '='));
  EXPECT_EQ(log[1].substr(0, 5 + kCaller.size()), "IN: " + kCaller + " ");
  bool known = false;
  for (const char* r : k.reasons) known |= log[2].size() > 10 && log[2].substr(11) == r;
  EXPECT_TRUE(known) << log[2];
  EXPECT_FALSE(node.exists("RATLBONE.ERR")) << node.error_log();
}

INSTANTIATE_TEST_SUITE_P(
    EveryWait, HangUp,
    ::testing::Values(
        FaultCase{"Title", false, false, nullptr, at_title, Stored::Nothing},
        FaultCase{"TitlePicture", false, true, nullptr, at_title_picture, Stored::Unfunded},
        FaultCase{"OpeningMenuNewPlayer", false, false, nullptr, at_menu, Stored::Unfunded},
        FaultCase{"OpeningMenuReturningPlayer", true, false, nullptr, at_menu, Stored::Returning},
        FaultCase{"StandingsPage", false, false, nullptr, at_standings_page, Stored::Unfunded},
        FaultCase{"BetEntry", false, false, nullptr, at_bet_entry, Stored::Funded},
        FaultCase{"DiceAnimation", false, false, nullptr, in_the_dice, Stored::MaybeHand},
        FaultCase{"EndOfHandsMenu", false, false, nullptr, at_end_of_hands, Stored::Funded},
        FaultCase{"ExtraDayCalendar", false, false,
                  [](ConfigLines& l) {
                    l[11] = "1";  // one hand a day
                    l[12] = "2";  // two extra days
                  },
                  at_calendar, Stored::OneHand},
        FaultCase{"SysopChat", false, false, nullptr, in_a_chat, Stored::Funded},
        FaultCase{"Updating", false, false, nullptr, while_updating, Stored::Funded,
                  {"Normal Exit", "Carrier Dropped"}}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.label); });

}  // namespace
}  // namespace e2e
