#pragma once
// The setup program's configuration record as the content of its record block (payload/record_block.h): the
// archive size that counts as 100 %, the payload check, then every field of SetupFields() in its order. The
// encoding follows the field table, so a field added to the record and the table travels through stubs and
// herdpack with no change here.
#include "payload/config_record.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct SetupRecord {
    SetupConfigRecord Config;
    std::int32_t ExpectedArchiveSize = 0;
    PayloadCheckRecord Check{};
};

// Names the field table: a stub and a herdpack whose tables differ refuse each other.
std::uint32_t SetupRecordFieldList();

// The record's whole block; false with the field that no longer fits, or whose text is too long, in *error.
bool EncodeSetupRecordBlock(const SetupRecord& record, std::vector<std::uint8_t>* block, std::string* error);

bool DecodeSetupRecord(std::span<const std::uint8_t> content, SetupRecord* record);

// A C++ source that defines a program's record block, symbol, in the section herdpack finds it by: how a stub
// gets its compiled default record.
std::string RecordBlockSource(std::span<const std::uint8_t> block, const char* symbol, const std::string& origin);
