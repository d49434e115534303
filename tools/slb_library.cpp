// The library image (its index and texts) and the folder of screen sources.
#include "slb_source.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cp437.h"
#include "slb_words.h"

namespace rb::slb {

namespace {

// Low byte first: 258 is written as 2, 1, 0, 0. The shift works on an unsigned copy, so negative
// values keep their bit pattern.
void put_le32(std::string& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Needs four bytes from at onwards and does not check for them; read_library calls it for entries
// that lie wholly inside the image.
int32_t get_le32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(b[at + k]);
  return static_cast<int32_t>(v);
}

// Makes the name exactly kNameSize bytes, cutting a longer one, because the index has fixed-width
// entries.
std::string padded_name(const std::string& name) {
  std::string n = name.substr(0, kNameSize);
  n.resize(kNameSize, ' ');
  return n;
}

}  // namespace

// Collects index and texts side by side and joins them at the end. An entry is start, length and
// name, and these must add up to kEntrySize or the starts would be off.
std::string build_library(const std::vector<Entry>& entries) {
  const size_t index_size = entries.size() * kEntrySize;
  std::string index, texts;
  index.reserve(index_size);
  for (const Entry& e : entries) {
    // Starts count from 1. With two entries of 28 bytes the index takes 56, so the first text
    // starts at 57; if it has 10 bytes, the second starts at 67. Unused entries get a start too,
    // with length 0.
    const auto start = static_cast<int32_t>(index_size + texts.size() + 1);
    put_le32(index, start);
    put_le32(index, e.used ? static_cast<int32_t>(e.text.size()) : 0);
    index += padded_name(e.used ? e.name : std::string());
    if (e.used) texts += e.text;
  }
  return index + texts;
}

// The image holds no entry count, so the first loop finds the end of the index from the text
// starts, and the second cuts out the texts. Bad entries are reported but kept, so screen numbers
// do not shift.
ReadResult read_library(std::string_view image) {
  ReadResult r;
  const auto size = static_cast<int64_t>(image.size());
  int64_t index_end = size;
  std::vector<std::pair<int32_t, int32_t>> spans;
  std::vector<std::string> names;
  int64_t k = 0;
  // index_end begins at the file size and can only shrink. In a 66-byte image with 28-byte
  // entries, a first start of 57 lowers it to 56, so entry 2 is read and entry 3, ending at 84, is
  // not. With no texts at all, the whole file is index.
  while ((k + 1) * kEntrySize <= index_end) {
    const auto at = static_cast<size_t>(k * kEntrySize);
    const int32_t start = get_le32(image, at);
    const int32_t length = get_le32(image, at + 4);
    // A text starting beyond the entries read so far marks where the index ends.
    if (start >= 1 && static_cast<int64_t>(start) - 1 >= (k + 1) * kEntrySize && start - 1 < index_end &&
        (length > 0 || static_cast<int64_t>(start) - 1 < size))
      index_end = start - 1;
    spans.push_back({start, length});
    names.emplace_back(image.substr(at + 8, kNameSize));
    ++k;
  }
  for (size_t n = 0; n < spans.size(); ++n) {
    Entry e;
    auto [start, length] = spans[n];
    std::string name = names[n];
    const bool blank_name = name.find_first_not_of(' ') == std::string::npos;
    // Trailing blanks are padding.
    const size_t last = name.find_last_not_of(' ');
    name = last == std::string::npos ? std::string() : name.substr(0, last + 1);
    // The sum is done in 64 bits, since start plus length could overflow 32. An empty text
    // starting just past the last byte is still valid.
    if (length < 0 || start < 1 || static_cast<int64_t>(start) - 1 + length > size) {
      if (length != 0)
        r.problems.push_back("entry " + std::to_string(n + 1) + " points outside the file (start " +
                             std::to_string(start) + ", length " + std::to_string(length) + ")");
      e.used = !blank_name;
      e.name = name;
    } else {
      e.text = std::string(image.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(length)));
      // An entry without text counts as used when it has a name.
      e.used = length > 0 || !blank_name;
      e.name = name;
    }
    r.entries.push_back(std::move(e));
  }
  return r;
}

// Takes 007-logo.scr apart into 7 and "logo"; 007.scr gives an empty name, and 007logo.scr is
// refused. Seven characters is the least: three digits and the extension. Number 0 passes here and
// is turned down by compile_directory.
std::optional<SourceName> parse_source_file_name(std::string_view f) {
  if (f.size() < 7 || f.substr(f.size() - 4) != ".scr") return std::nullopt;
  if (!std::isdigit(static_cast<unsigned char>(f[0])) || !std::isdigit(static_cast<unsigned char>(f[1])) ||
      !std::isdigit(static_cast<unsigned char>(f[2])))
    return std::nullopt;
  SourceName s;
  s.number = (f[0] - '0') * 100 + (f[1] - '0') * 10 + (f[2] - '0');
  std::string_view rest = f.substr(3, f.size() - 7);
  if (!rest.empty()) {
    if (rest[0] != '-') return std::nullopt;
    rest.remove_prefix(1);
  }
  s.name = std::string(rest);
  return s;
}

// An empty name counts as safe and gives just the number, as in 007.scr. For other names
// needs_name_line tells the caller that the file name alone cannot restore the name.
std::string source_file_name(int number, const std::string& name, bool& needs_name_line) {
  char num[8];
  std::snprintf(num, sizeof num, "%03d", number);
  const bool safe = std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '+';
  });
  needs_name_line = !safe;
  std::string file = num;
  if (safe) {
    if (!name.empty()) file += "-" + name;
  } else {
    // A readable stand-in; the {name} line carries the exact name.
    std::string stand_in;
    // Each run of other characters becomes one underscore, with none at either end: "Main Menu!"
    // gives Main_Menu. If nothing is left, the file has just its number.
    for (char c : name) {
      const auto b = static_cast<unsigned char>(c);
      if (std::isalnum(b) || c == '-' || c == '_' || c == '.' || c == '+') stand_in += c;
      else if (!stand_in.empty() && stand_in.back() != '_') stand_in += '_';
    }
    while (!stand_in.empty() && stand_in.back() == '_') stand_in.pop_back();
    if (!stand_in.empty()) file += "-" + stand_in;
  }
  return file + ".scr";
}

namespace {

// Opened in binary so that line ends arrive untouched. An empty file gives an empty string, and
// nullopt means it could not be opened.
std::optional<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// Reads the entry count, compiles each source into a map by number, then spreads the map over the
// entry list. Problems are gathered and the work goes on, so check errors before using entries.
BuildResult compile_directory(const std::string& dir) {
  namespace fs = std::filesystem;
  BuildResult r;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    r.errors.push_back(dir + ": not a directory");
    return r;
  }
  std::vector<fs::path> files;
  for (const auto& de : fs::directory_iterator(dir, ec)) files.push_back(de.path());
  // Directory order is unspecified; sorting fixes the order of the messages and which of two files
  // with the same number is kept.
  std::sort(files.begin(), files.end());

  int entries = 0;
  if (auto cfg = read_file(fs::path(dir) / "library.txt")) {
    std::istringstream in(*cfg);
    std::string line;
    int ln = 0;
    while (std::getline(in, line)) {
      ++ln;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto w = split_words(line);
      if (w.empty() || w[0][0] == '#') continue;
      // Other lines become nullopt here and share the error for a bad number. A later valid line
      // replaces an earlier one.
      auto n = w.size() == 2 && lower(w[0]) == "entries" ? parse_number(w[1]) : std::nullopt;
      if (!n || *n < 1 || *n > 999) {
        r.errors.push_back(dir + "/library.txt:" + std::to_string(ln) +
                           ": expected \"entries N\" with N 1-999");
        continue;
      }
      entries = static_cast<int>(*n);
    }
  }

  std::map<int, Entry> screens;
  std::map<int, std::string> where;
  for (const fs::path& p : files) {
    const std::string fname = p.filename().string();
    if (p.extension() != ".scr") continue;
    auto sn = parse_source_file_name(fname);
    if (!sn || sn->number < 1) {
      r.errors.push_back(p.string() + ": a screen source is named NNN-name.scr (NNN from 001)");
      continue;
    }
    // The number is claimed before the file is read, so a second file with it is reported even if
    // the first fails to open.
    if (where.count(sn->number)) {
      r.errors.push_back(p.string() + ": screen " + std::to_string(sn->number) + " is also " +
                         where[sn->number]);
      continue;
    }
    where[sn->number] = fname;
    auto src = read_file(p);
    if (!src) {
      r.errors.push_back(p.string() + ": " + std::strerror(errno));
      continue;
    }
    CompiledScreen c = compile_screen(*src);
    auto at = [&](const Diagnostic& d) {
      return p.string() + (d.line ? ":" + std::to_string(d.line) : std::string()) + ": ";
    };
    for (const auto& d : c.errors) r.errors.push_back(at(d) + "error: " + d.message);
    for (const auto& d : c.warnings) r.warnings.push_back(at(d) + "warning: " + d.message);
    Entry e;
    e.used = true;
    e.text = std::move(c.text);
    e.name = c.name ? *c.name : utf8_to_cp437(sn->name);
    if (e.name.size() > static_cast<size_t>(kNameSize))
      r.errors.push_back(p.string() + ": the name \"" + sn->name + "\" is longer than 20 characters");
    screens[sn->number] = std::move(e);
  }

  const int highest = screens.empty() ? 0 : screens.rbegin()->first;
  // 0 means that no valid count was given; the list then grows beyond the default if a screen
  // number needs it.
  if (entries == 0) entries = std::max(kDefaultEntries, highest);
  if (highest > entries)
    r.errors.push_back(dir + ": screen " + std::to_string(highest) + " lies beyond the " +
                       std::to_string(entries) + " entries of library.txt");
  // Sized for the highest screen even when that was just reported as an error, or the store at n -
  // 1 would run past the end. Gaps keep a default Entry.
  r.entries.resize(static_cast<size_t>(std::max(entries, highest)));
  for (auto& [n, e] : screens) r.entries[static_cast<size_t>(n - 1)] = std::move(e);
  return r;
}

// Returns an empty string on success and a message otherwise. Files written before a failure stay
// in place.
std::string dump_library(const std::vector<Entry>& entries, const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) return dir + ": cannot make the directory";
  // Sources already present could claim the same numbers as the new files, and an old library.txt
  // could set another entry count.
  for (const auto& de : fs::directory_iterator(dir, ec))
    if (de.path().extension() == ".scr" || de.path().filename() == "library.txt")
      return dir + " already holds screen sources; dump into an empty directory";

  int highest = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    if (!e.used) continue;
    highest = static_cast<int>(k + 1);
    bool needs_name = false;
    const std::string file = source_file_name(static_cast<int>(k + 1), e.name, needs_name);
    const std::string src = decompile_screen(e.text, needs_name ? &e.name : nullptr);
    std::ofstream out(fs::path(dir) / file, std::ios::binary);
    out << src;
    if (!out) return (fs::path(dir) / file).string() + ": cannot write";
  }
  const auto count = static_cast<int>(entries.size());
  // Written when compile_directory would not arrive at this count by itself; the expression
  // repeats its default rule, so the two must change together.
  if (count != std::max(kDefaultEntries, highest)) {
    std::ofstream out(fs::path(dir) / "library.txt", std::ios::binary);
    out << "# The library's index has this many entries.\nentries " << count << "\n";
    if (!out) return dir + "/library.txt: cannot write";
  }
  return {};
}

}  // namespace rb::slb
