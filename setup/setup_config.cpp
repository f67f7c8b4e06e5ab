// The configuration that the program finds in its own record block: the compiled default of a stub, or the
// product's record that herdpack wrote over it.
#include "setup/setup_config.h"

#include "packer/setup_record.h"
#include "payload/record_block.h"
#include "runtime/error_report.h"
#include "runtime/exception.h"

// Defined by the generated source of the build's record block (herdpack config).
extern const unsigned char kSetupRecordBlock[];

namespace {

SetupRecord ReadOwnRecord() {
    const std::span<const std::uint8_t> block(kSetupRecordBlock, kSetupRecordCapacity);
    RecordBlockHeader header;
    std::span<const std::uint8_t> content;
    SetupRecord record;
    // herdpack checked the field list when it wrote the block; the program checks only that it is whole.
    if (ParseRecordBlock(block, kSetupRecordKind, kAnyFieldList, &header, &content) != RecordBlockFault::None ||
        !DecodeSetupRecord(content, &record))
        ReportFatalError(Exception("The setup program is damaged: its configuration record cannot be read"));
    return record;
}

const SetupRecord OwnRecord = ReadOwnRecord();

} // namespace

SetupConfigRecord SetupConfig = OwnRecord.Config;
const std::int32_t ExpectedArchiveSize = OwnRecord.ExpectedArchiveSize;
const PayloadCheckRecord PayloadCheck = OwnRecord.Check;
