#pragma once
// SETUP: the full-screen form that writes the configuration file.
#include "door/session.h"

namespace rb {

// Runs the form on the local console; returns when the program is to end.
void run_setup(Session& s);

}  // namespace rb
