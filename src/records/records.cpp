#include "records/records.h"
#include "platform/todo.h"
namespace rb {
int64_t to_fixed(int64_t) { RB_TODO(); }
int64_t fixed_to_dollars(int64_t) { RB_TODO(); }
std::string PlayerRecord::encode() const { RB_TODO(); }
PlayerRecord PlayerRecord::decode(std::string_view) { RB_TODO(); }
ChampionRecord::ChampionRecord() {}
std::string ChampionRecord::encode() const { RB_TODO(); }
ChampionRecord ChampionRecord::decode(std::string_view) { RB_TODO(); }
std::string ResultRecord::encode() const { RB_TODO(); }
ResultRecord ResultRecord::decode(std::string_view) { RB_TODO(); }
std::string fixed_text(std::string_view, size_t) { RB_TODO(); }
}  // namespace rb
