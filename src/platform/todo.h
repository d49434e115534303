#pragma once
// Placeholder for pieces not built yet; removed as each piece lands.
#include <stdexcept>
#define RB_TODO() throw std::logic_error(std::string("not built yet: ") + __func__)
