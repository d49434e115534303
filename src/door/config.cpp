/*
 * Fills GameConfig from the configuration's lines, by position. apply_config_lines must run before
 * substitute_environment, as it sets com_port and drop_path afresh and would undo the values put
 * in. The last three lines are read from the file separately by read_game_settings, and
 * apply_game_settings brings their numbers into range.
 */
#include "door/config.h"

#include <cstdlib>

#include "door/errors.h"
#include "door/numbers.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace rb {

namespace {

// Counts from 1 and checks nothing, so the callers test the number of lines first.
const std::string& line(const std::vector<std::string>& lines, size_t n) { return lines[n - 1]; }

// The value of an environment variable, "" when it is not set.
std::string env_value(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

// The first "%NAME%" reference in `text`: the positions of both "%" signs.
// An opening "%" without a closing one is error 0.
bool find_reference(const std::string& text, size_t& open, size_t& close) {
  open = text.find('%');
  if (open == std::string::npos) return false;
  close = text.find('%', open + 1);
  if (close == std::string::npos) throw RuntimeError(0, "unmatched % in " + text);
  return true;
}

}  // namespace

void apply_config_lines(GameConfig& cfg, const std::vector<std::string>& lines) {
  if (lines.size() < 11) throw RuntimeError(kReadPastEnd, "configuration has fewer than 11 lines");
  cfg.com_port = trim(line(lines, 1));
  cfg.multi_node = upper(trim(line(lines, 2))) == "Y" ? -1 : 0;
  cfg.bbs_name = trim(line(lines, 3));
  cfg.sysop_name = trim(line(lines, 4));
  cfg.drop_name = trim(line(lines, 5));
  const std::string drop_dir = trim(line(lines, 6));
  cfg.log_setting = trim(line(lines, 7));
  cfg.ascii_bulletin = trim(line(lines, 8));
  cfg.ansi_bulletin = trim(line(lines, 9));
  cfg.bbs_type = trim(line(lines, 10));
  cfg.comment = trim(line(lines, 11)).substr(0, 50);
  cfg.drop_path = drop_dir + cfg.drop_name;
  cfg.com_irq.clear();
}

void substitute_environment(GameConfig& cfg, std::string& node_id) {
  size_t open = 0, close = 0;
  if (find_reference(cfg.com_port, open, close)) {
    std::string value = env_value(cfg.com_port.substr(open + 1, close - open - 1));
    // The value takes the place of the whole setting, not just of the reference; an unset or blank
    // variable changes nothing.
    if (!trim(value).empty()) cfg.com_port = value;
  }
  if (find_reference(cfg.drop_path, open, close)) {
    std::string value = env_value(cfg.drop_path.substr(open + 1, close - open - 1));
    if (!trim(value).empty()) {
      // Here the text around the reference stays: with N set to 3, /bbs/node%N%/door.sys becomes
      // /bbs/node3/door.sys and the node is 3.
      cfg.drop_path.replace(open, close - open + 1, value);
      node_id = value;
    }
  }
}

void apply_game_settings(GameConfig& cfg, const std::vector<std::string>& lines) {
  if (lines.size() < 14) throw RuntimeError(kReadPastEnd, "configuration has fewer than 14 lines");

  int16_t hands = int16_value(trim(line(lines, 12)));
  if (hands < 1) hands = 1;
  else if (hands > 99) hands = 99;
  cfg.hands_per_day = hands;

  int16_t extra = int16_value(trim(line(lines, 13)));
  if (extra < 1) extra = 0;
  else if (extra > 31) extra = 1;
  cfg.extra_days = extra;

  int16_t ahead = int16_value(line(lines, 14));
  // Out of range on either side means 31: both 0 and 45 end there.
  if (ahead < 1 || ahead > 31) ahead = 31;
  cfg.play_ahead_day = ahead;
}

void read_game_settings(Session& s) {
  const Share share = s.cfg.multi_node ? Share::Shared : Share::Plain;
  // A lock conflict is tried again only on a multi-node system.
  std::string text = with_retry(s, [&] { return read_file(s.file_name(".CFG"), share); });
  apply_game_settings(s.cfg, split_lines(text));
}

}  // namespace rb
