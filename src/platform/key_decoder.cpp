#include "platform/key_decoder.h"
#include "platform/todo.h"
namespace rb {
void KeyDecoder::feed(std::string_view) { RB_TODO(); }
std::string KeyDecoder::next() { RB_TODO(); }
bool KeyDecoder::pending() const { RB_TODO(); }
void KeyDecoder::timeout() { RB_TODO(); }
void KeyDecoder::decode() { RB_TODO(); }
}  // namespace rb
