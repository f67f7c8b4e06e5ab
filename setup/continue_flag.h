#pragma once
#include <cstdint>

// The shared cancellation flag of the two long steps (1 = go on, 0 = stop). It belongs to the install
// state, but the portable decoder tests it too, so it lives here, free of Windows types.
extern std::int32_t ContinueFlag;
