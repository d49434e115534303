#include "platform/line_editor.h"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/wait.h"

namespace rb {

namespace {

// Scan codes of the keys the editor handles inside a field.
constexpr int kLeft = 256 + 'K', kRight = 256 + 'M', kHome = 256 + 'G', kEnd = 256 + 'O',
              kIns = 256 + 'R', kDel = 256 + 'S';
constexpr int kBackspace = 8, kRubout = 127;

// How long one wait lasts when nothing is pending; the loop simply waits again.
constexpr double kIdleWait = 3600;
// Wake-ups in a row that brought neither a key nor a half-read one: the input
// reports readable but yields nothing, which is how an ended file looks.
constexpr int kEmptyWakesForEnd = 8;

int key_code(const std::string& k) {
  if (k.size() >= 2 && k[0] == '\0') return 256 + static_cast<uint8_t>(k[1]);
  return static_cast<uint8_t>(k[0]);
}

}  // namespace

void LineEditor::draw(const std::string& text, int row, int col, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (c > Screen::kCols) break;
    screen_.set_cell(row, c, Cell{static_cast<uint8_t>(text[i]), attr});
  }
}

int LineEditor::read_key() {
  for (;;) {
    std::string k = console_.read_key();
    if (!k.empty()) {
      empty_wakes_ = 0;
      return key_code(k);
    }
    if (ended_) return edit_key::kEsc;
    const int fd = console_.input_fd();
    const double pending = console_.pending_deadline();
    if (fd < 0 && pending < 0 && !console_.key_waiting()) {
      // No keyboard, or its keys have all been read: nothing can come.
      ended_ = true;
      return edit_key::kEsc;
    }
    console_.present(screen_);
    pollfd p{fd, POLLIN, 0};
    std::span<pollfd> fds;
    if (fd >= 0) fds = std::span<pollfd>(&p, 1);
    const bool ready = clock_.wait(fds, pending >= 0 ? pending : kIdleWait);
    if (!ready) continue;
    k = console_.read_key();
    if (!k.empty()) {
      empty_wakes_ = 0;
      return key_code(k);
    }
    if (console_.pending_deadline() >= 0) continue;
    const bool hung_up = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN);
    if (hung_up || ++empty_wakes_ >= kEmptyWakesForEnd) {
      ended_ = true;
      return edit_key::kEsc;
    }
  }
}

int LineEditor::edit_field(std::string& text, int row, int col, uint8_t attr, int options) {
  const int len = static_cast<int>(text.size());
  int pos = std::clamp(start_pos_, 0, len);
  start_pos_ = 0;
  bool untouched = (options & edit_option::kTypeReplaces) != 0 && pos == 0;

  for (;;) {
    draw(text, row, col, attr);
    screen_.move_to(row, std::min(col + pos, Screen::kCols));
    screen_.show_cursor(true);

    const int key = read_key();
    if (key == edit_key::kEnter || key == edit_key::kEsc) return key;

    if (key >= 256) {
      untouched = false;
      switch (key) {
        case kLeft:
          if (pos > 0) --pos;
          break;
        case kRight:
          if (pos < len) ++pos;
          break;
        case kHome:
          pos = 0;
          break;
        case kEnd: {
          const size_t last = text.find_last_not_of(' ');
          pos = last == std::string::npos ? 0 : std::min(len, static_cast<int>(last) + 1);
          break;
        }
        case kIns:
          insert_ = !insert_;
          break;
        case kDel:
          if (pos < len) {
            text.erase(static_cast<size_t>(pos), 1);
            text.push_back(' ');
          }
          break;
        default:
          if (options & edit_option::kReturnOnExtended) return key;
          break;
      }
      continue;
    }

    if (key == kBackspace || key == kRubout) {
      untouched = false;
      if (pos > 0) {
        --pos;
        text.erase(static_cast<size_t>(pos), 1);
        text.push_back(' ');
      }
      continue;
    }
    if (key < 32) continue;  // other control keys do nothing in a field

    char c = static_cast<char>(key);
    if ((options & edit_option::kUpperCase) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((options & edit_option::kDigitsOnly) && (c < '0' || c > '9')) continue;
    // Still untouched means the cursor never left the start.
    if (std::exchange(untouched, false)) text.assign(static_cast<size_t>(len), ' ');
    if (pos >= len) continue;  // the field is full up to its last position
    if (insert_) {
      text.insert(static_cast<size_t>(pos), 1, c);
      text.pop_back();
    } else {
      text[static_cast<size_t>(pos)] = c;
    }
    ++pos;
  }
}

}  // namespace rb
