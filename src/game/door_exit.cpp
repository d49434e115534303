#include "game/door_exit.h"

#include "door/output.h"
#include "door/session_end.h"
#include "game/player.h"
#include "records/standings.h"
#include "records/table_hold.h"

namespace rb {

void door_exit(Game& g) {
  Session& s = g.s;
  // From here a lost carrier only stops the output to the caller; the save
  // below still runs.
  s.exiting = true;
  const int16_t reason = s.d.exit_reason;
  // The time-up box is on the caller's screen until the clear below.
  if (reason == 9) closing_pause(s);
  const bool store =
      !(reason == 2 || reason == 3 || reason == 5 || reason == 6 || reason == kTableHeldReason);
  if (store) {
    if (reason != 8) {
      s.d.out_text.clear();
      door_print(s, 1, 1, 16, 0, 0);
    }
    s.d.out_text = "Updating ";
    door_print(s, 1, 1, 14, 0, 0);
    print_here(s, 15, -1, "Records");
    print_here(s, 14, -1, " & ");
    print_here(s, 15, -1, "Bulletins");
    print_here(s, 14, -1, ".....");
    save_player(g);
    write_bulletins(s);
  } else {
    s.d.out_text.clear();
    door_print(s, 1, 1, 16, 0, 0);
  }
  s.d.out_text = "Closing the ";
  door_print(s, 3, 1, 15, 0, 0);
  print_here(s, 14, -1, s.cfg.bbs_type);
  print_here(s, 15, -1, " Door and Returning to ");
  print_here(s, 14, -1, s.cfg.bbs_name);
  s.d.out_text = "Please Wait...";
  door_print(s, 5, 1, 7, -1, 0);
  write_activity_log(s, reason);
  closing_pause(s);
}

}  // namespace rb
