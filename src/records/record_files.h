#pragma once
// What the records code shares about its files: the sharing mode for a node,
// whole-record counts, the name match and the standings order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/session.h"
#include "platform/files.h"
#include "records/records.h"

namespace rb {

// On a multi-node system every open asks for `multi`; a single node opens
// plainly, with no lock.
inline Share node_share(const Session& s, Share multi) {
  return s.cfg.multi_node != 0 ? multi : Share::Plain;
}

// Whole records in a file image; a partial record at the end does not count.
inline size_t whole_records(std::string_view image, size_t record_size) {
  return image.size() / record_size;
}

char ascii_upper(char c);
// Without leading and trailing blanks (blanks only, as names are padded).
std::string_view trim_blanks(std::string_view s);
// A stored name without surrounding blanks, upper-cased (letters a-z only:
// names are code page 437 bytes and only these have a case).
std::string name_key(std::string_view name);

// Stored month_score of record i (from 0) of a player file image.
int64_t month_score_at(std::string_view image, size_t i);

// Record indexes (from 0) by month_score, highest first; equal scores keep
// file order.
std::vector<uint32_t> standings_order(std::string_view image);

// A 32-bit table value stored in a 16-bit field: saturated, never wrapped.
int16_t saturate16(int32_t v);

}  // namespace rb
