#pragma once
// The fields of the installer's configuration record as herdpack knows them: their names, kinds and the
// defaults a product description may override. The list follows the record's field order.
#include "payload/config_record.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>

struct SetupField {
    const char* Name;
    std::variant<std::uint32_t SetupConfigRecord::*, std::int32_t SetupConfigRecord::*,
                 std::string SetupConfigRecord::*>
        Member;
};

std::span<const SetupField> SetupFields();

// The record with the installer's own defaults.
SetupConfigRecord DefaultSetupConfig();
