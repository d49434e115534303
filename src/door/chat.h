#pragma once
// The sysop's chat window (F7).
#include "door/session.h"

namespace rb {

void sysop_chat(Session& s);

}  // namespace rb
