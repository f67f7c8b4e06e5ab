/*
 * Defines the shared cancellation flag, which starts at 0 (stop).
 */
#include "setup/continue_flag.h"

std::int32_t ContinueFlag = 0;
