// Writing the screen source format: library bytes back into markup and glyphs.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "slb_source.h"
#include "slb_words.h"

namespace rb::slb {

namespace {

// Control bytes are refused as glyphs by compile_screen, and 0xFF is the no-break space of code
// page 437, which would pass for a blank in the source.
bool is_raw_for_dump(uint8_t b) { return b < 0x20 || b == 0x7F || b == 0xFF; }

}  // namespace

std::string decompile_screen(std::string_view text, const std::string* name) {
  std::string out;
  if (name) {
    // Bytes a glyph cannot carry ('}' ends the item, 0 shows as a blank) are
    // written by value.
    const bool plain = std::none_of(name->begin(), name->end(), [](char c) {
      return c == '}' || c == '\0';
    });
    if (plain) {
      out += "{name " + cp437_to_utf8(*name) + "}\n";
    } else {
      out += "{name-bytes";
      for (char c : *name) out += " " + std::to_string(static_cast<uint8_t>(c));
      out += "}\n";
    }
  }
  std::vector<uint8_t> raw;  // raw bytes waiting to be written as one {byte ...}
  // Neighbouring raw bytes share one item: 7 and 7 become {byte 7 7}. emit calls this first, so
  // raw bytes stay ahead of the text that follows them.
  auto flush_raw = [&] {
    if (raw.empty()) return;
    out += "{byte";
    for (uint8_t b : raw) out += " " + std::to_string(b);
    out += "}";
    raw.clear();
  };
  auto emit = [&](const std::string& s) {
    flush_raw();
    out += s;
  };
  // Raw bytes still waiting will be written after the backslash, so the line does not end in one
  // then.
  auto ends_in_backslash = [&] { return raw.empty() && !out.empty() && out.back() == '\\'; };

  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const auto b = static_cast<uint8_t>(text[i]);
    // A sequence becomes markup when it is complete and its value is one the compiler would write.
    // Any other falls through byte by byte: 27, F, 20 becomes {byte 27}F{byte 20}, which compiles
    // to the same bytes.
    if (b == 27 && i + 1 < n) {
      const char code = text[i + 1];
      if ((code == 'F' || code == 'B' || code == 'J') && i + 2 < n) {
        const auto v = static_cast<uint8_t>(text[i + 2]);
        if (code == 'F') {
          if (v == '0') { emit("{fg black}"); i += 3; continue; }
          if (v >= 1 && v <= 15) { emit(std::string("{fg ") + kColourNames[v] + "}"); i += 3; continue; }
          if (v == 16) { emit("{cls}"); i += 3; continue; }
        } else if (code == 'B') {
          if (v == '0') { emit("{bg black}"); i += 3; continue; }
          if (v >= 1 && v <= 7) { emit(std::string("{bg ") + kColourNames[v] + "}"); i += 3; continue; }
        } else if (v >= 1) {
          emit("{right " + std::to_string(v) + "}");
          i += 3;
          continue;
        }
      } else if (code == 'P' && i + 3 < n) {
        const auto r = static_cast<uint8_t>(text[i + 2]);
        const auto c = static_cast<uint8_t>(text[i + 3]);
        if (r >= 1 && r <= 25 && c >= 1 && c <= 80) {
          // A placed run starts a source line of its own, joined to the one before.
          flush_raw();
          // Waiting raw bytes had to be flushed before this test, since they decide whether the
          // source line is still empty.
          if (!out.empty() && out.back() != '\n') out += "\\\n";
          emit("{at " + std::to_string(r) + "," + std::to_string(c) + "}");
          i += 4;
          continue;
        }
      }
    }
    if (b == '\r' && i + 1 < n && text[i + 1] == '\n') {
      // Without {} the compiler would take the backslash as a join and lose both it and the line
      // break.
      if (ends_in_backslash()) out += "{}";
      emit("\n");
      i += 2;
      continue;
    }
    if (is_raw_for_dump(b)) {
      raw.push_back(b);
      ++i;
      continue;
    }
    // A closing brace needs no doubling, because outside an item it is an ordinary glyph.
    if (b == '{') emit("{{");
    else if (b < 0x80) emit(std::string(1, static_cast<char>(b)));
    else emit(cp437_to_utf8(std::string_view(text.data() + i, 1)));
    ++i;
  }
  flush_raw();
  if (ends_in_backslash()) out += "{}";
  // This newline ends the last source line and compiles to nothing, so an empty text becomes a
  // single empty line.
  out += "\n";
  return out;
}

}  // namespace rb::slb
