#include "league/names.h"

#include "door/numbers.h"
#include "league/settings.h"

namespace rb::league {

std::string league_name(std::string_view raw) { return upper(clean_text(raw)); }

std::string for_raw_screen(std::string_view name) {
  // Code page 437's 0x80-0x9F, each as the unaccented letter it is drawn
  // like (the cent, pound, yen, peseta and florin signs by their letter).
  static constexpr char kPlain[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";
  std::string out(name);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b <= 0x9F) c = kPlain[b - 0x80];
    else if (b == 0xFF) c = ' ';  // drawn as a blank
  }
  return out;
}

}  // namespace rb::league
