#include "payload/lzh_decoder.h"

// Not built yet.
void LzhDecode(std::int32_t, LzhReadProc, LzhWriteProc) {}
