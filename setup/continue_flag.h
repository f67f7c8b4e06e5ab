#pragma once
#include <cstdint>

// The shared cancellation flag of the two long steps (1 = go on, 0 = stop). The setup program hands it to the
// decoder as its stop; it lives apart from the install state, free of Windows types.
extern std::int32_t ContinueFlag;
