#pragma once
// Screen sources: the readable form of RATLBONE.SLB that sysops edit.
//
// One UTF-8 file per screen, NNN-name.scr, whose glyphs stand for code page
// 437 bytes and whose markup in braces stands for the library's codes:
// {fg yellow} {bg 1} {cls} {right 12} {at 12,40} {byte 27} {{ {} {# note}.
// A line break is CR LF; a line ending in "\" joins the next without one; the
// line break at the very end of a file is not part of the screen. Macros are
// kept as they stand (@GAMENAME   @). docs/screens.md is the sysop's guide.
//
// compile_screen(decompile_screen(t)).text == t for every byte string t, and a
// library built from the sources that dump_library writes is byte-identical to
// a library built the canonical way (build_library).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rb::slb {

constexpr int kDefaultEntries = 57;
constexpr int kEntrySize = 28;
constexpr int kNameSize = 20;
constexpr int32_t kMaxText = 32767;

struct Diagnostic {
  int line = 0;  // 1-based line of the source, 0 for the whole file
  std::string message;
};

struct CompiledScreen {
  std::string text;                 // the screen's bytes
  std::optional<std::string> name;  // from a {name ...} line, if any
  std::vector<Diagnostic> errors;   // the source is wrong: nothing is built
  std::vector<Diagnostic> warnings; // layout that will misbehave on a caller's screen
};

CompiledScreen compile_screen(std::string_view source);

// The source that compiles back to exactly `text`. With `name`, a {name ...}
// line is written first (for names a file name cannot carry).
std::string decompile_screen(std::string_view text, const std::string* name = nullptr);

// One index entry. An unused entry has no text and a blank name.
struct Entry {
  std::string name;  // up to 20 bytes; padded with blanks in the index
  std::string text;
  bool used = false;
};

// The library image: 28-byte entries (start counted from 1, length, name),
// then the texts in number order. Unused entries have length 0 and point at
// the place where the next text begins, so every start is a valid offset.
std::string build_library(const std::vector<Entry>& entries);

struct ReadResult {
  std::vector<Entry> entries;
  std::vector<std::string> problems;  // entries whose text lies outside the file
};
// Reads any library: the index ends where the first text begins.
ReadResult read_library(std::string_view image);

// File names of sources: "027-board.scr" is screen 27 named "board";
// "027.scr" has a blank name.
struct SourceName {
  int number = 0;
  std::string name;
};
std::optional<SourceName> parse_source_file_name(std::string_view file_name);
// The file name for a screen, and whether the name also needs a {name} line.
std::string source_file_name(int number, const std::string& name, bool& needs_name_line);

// The whole directory: compiles every NNN-*.scr (and the optional library.txt
// with "entries N"). Errors name the file and line.
struct BuildResult {
  std::vector<Entry> entries;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};
BuildResult compile_directory(const std::string& dir);
// Writes the sources of a library into dir (which must hold no .scr files).
// Returns an error message, or "" on success.
std::string dump_library(const std::vector<Entry>& entries, const std::string& dir);

}  // namespace rb::slb
