#pragma once
// Code page 437, the character set of the door's texts, screens and callers'
// terminals, and its translation to and from UTF-8 at the edges.
#include <cstdint>
#include <string>
#include <string_view>

namespace rb {

// The glyph a PC screen shows for a byte: 0x01 a smiling face, 0x7F a house,
// 0xB0-0xDF the shades and box lines. 0x00 shows as a blank.
char32_t cp437_glyph(uint8_t byte);

// Appends one code point in UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// For display: every byte is drawn as its glyph.
std::string cp437_to_utf8(std::string_view bytes);

// For a caller's byte stream: control bytes (below 32, and 127) pass through
// unchanged so ESC sequences, CR LF, BS and BEL keep working; the rest become
// their glyphs.
std::string cp437_stream_to_utf8(std::string_view bytes);

// UTF-8 to code page 437: ASCII as is, the glyphs of the table back to their
// bytes, anything else (and malformed UTF-8) as '?'.
std::string utf8_to_cp437(std::string_view text);

// The byte whose glyph is `code_point`, or -1 when code page 437 has none.
// ASCII stands for itself.
int cp437_byte(char32_t code_point);

// What a UTF-8 terminal types, as code page 437 keys, read by read: a
// character cut between two reads waits for its rest; characters without a
// glyph in the table, or whose glyph is a control byte's (a note must not
// be Enter), are dropped (a '?' would be a key of its own); a byte
// that is no UTF-8 is kept as it is, as a CP437 terminal meant it.
class Utf8Keys {
 public:
  std::string feed(std::string_view bytes);

 private:
  std::string pending_;  // the start of a character, at most three bytes
};

}  // namespace rb
