#pragma once
// The standings screen and the score-card bulletins.
#include "door/session.h"
#include "records/records.h"

namespace rb {

// The champions and every player of the month by score, twelve to a page.
void show_standings(Session& s, const ChampionRecord& champs);
// Rewrites both bulletins from the champion and player files.
void write_bulletins(Session& s);

}  // namespace rb
