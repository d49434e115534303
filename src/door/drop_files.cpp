#include "door/drop_files.h"
#include "platform/todo.h"
namespace rb {
DropFormat drop_format(std::string_view) { RB_TODO(); }
DropFileResult parse_drop_file(DropFormat, const std::vector<std::string>&, bool) { RB_TODO(); }
}  // namespace rb
