/*
 * Supplies an in-memory FakeLink as the system link, opening no device.
 */
#include "platform/link.h"
#include "platform/todo.h"
namespace rb {
std::unique_ptr<Link> make_system_link() { return std::make_unique<FakeLink>(); }
}  // namespace rb
