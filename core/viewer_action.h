// What a viewer tells the viewing cycle when it returns.
#pragma once

#include <cstdint>

namespace core {

enum class ViewerAction : uint8_t { None = 0, Previous = 1, Next = 2, ToggleMode = 3 };

}  // namespace core
