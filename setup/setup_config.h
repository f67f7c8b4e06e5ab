#pragma once
// The installer's configuration record and its payload check, as this build compiled them in (a generated source
// that herdpack writes from the product description). The records' layout: payload/config_record.h.
#include "payload/config_record.h"

#include <cstdint>

extern SetupConfigRecord SetupConfig;

// The number of copied volume bytes that the assembly meter shows as 100 %: the build's real archive size.
extern const std::int32_t ExpectedArchiveSize;

extern const PayloadCheckRecord PayloadCheck;
