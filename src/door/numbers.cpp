#include "door/numbers.h"
#include "platform/todo.h"
namespace rb {
double numeric_value(std::string_view) { RB_TODO(); }
int16_t to_int16(double) { RB_TODO(); }
int32_t to_int32(double) { RB_TODO(); }
int64_t to_int64(double) { RB_TODO(); }
int16_t int16_value(std::string_view) { RB_TODO(); }
std::string add_commas(std::string_view) { RB_TODO(); }
std::string add_commas(int64_t) { RB_TODO(); }
std::string rank_label(int16_t, int16_t, int16_t) { RB_TODO(); }
std::string trim(std::string_view) { RB_TODO(); }
std::string upper(std::string_view) { RB_TODO(); }
std::string pad_right(std::string_view, size_t) { RB_TODO(); }
std::string pad_left(std::string_view, size_t) { RB_TODO(); }
}  // namespace rb
