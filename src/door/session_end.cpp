#include "door/session_end.h"
#include "platform/todo.h"
namespace rb {
std::string reason_text(int16_t) { RB_TODO(); }
void write_activity_log(Session&, int16_t) { RB_TODO(); }
void force_back_to_bbs(Session&) { RB_TODO(); }
void terminate(Session&) {}
void end_session(Session& s, int16_t reason) { s.d.exit_reason = reason; throw SessionEnd{reason}; }
}  // namespace rb
