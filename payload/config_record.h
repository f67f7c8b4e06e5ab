#pragma once
// The records that herdpack writes into a setup program's generated configuration source and the setup program
// reads: the configuration record, everything that differs from one product or build to the next, and what
// herdpack measured of the disk set. Their layout is the contract between the two sides.
#include "payload/volume_set.h"

#include <cstdint>
#include <string>

struct SetupConfigRecord {
    std::uint32_t GradientTopColour;    // 0x00BBGGRR
    std::uint32_t GradientBottomColour;
    std::uint32_t TitleColour;
    std::int32_t VolumeCount;
    std::string GroupName;
    std::string ProductName;
    std::string MainProgramFile;
    std::string FirstVolumeFile;
    std::string JoinedArchiveFile;
    std::string DefaultDestination;
    std::string NoticeText;
    std::string TitleText;
    std::string ConfirmExitText;
    std::string AbortedText;
    std::string WrongDiskText;
    std::string SuccessText;
    // The texts of the disk checks; "%d" in the two disk texts stands for the disk's number.
    std::string BadFirstDiskText;
    std::string BadDiskText;
    std::string DamagedSetupText;
    std::string ArchiveCutShortText;
    // The question for a product file that cannot be written: the first "%s" stands for the file, the second for
    // the reason, which is InUseReason for a file that another program holds and the I/O error's text otherwise.
    std::string CannotWriteText;
    std::string InUseReason;
    // Shown instead of the installation when the setup program's own path holds characters that the system's
    // ANSI code page cannot write, so that it cannot name its own file or the volumes beside it.
    std::string SetupFolderText;
    // Shown, and the run ends without touching a file, while another run of the setup program or the uninstaller
    // of this product is under way.
    std::string AnotherRunText;
    // An interrupted run that cannot be put in order: the first "%s" stands for what is in the way, the second for
    // why, which is ForeignJournalReason for a journal that names what is not this product's and the I/O error's
    // text otherwise.
    std::string UnsettledText;
    std::string ForeignJournalReason;
    // The reason given, in the two texts above, for a name under which something stands that the setup program did
    // not make and will not write through: a link to another file, a folder, a file with another name elsewhere.
    std::string PlantedNameReason;
    // What the system's list of installed programs shows beside the product's name.
    std::string DisplayVersion;
    std::string Publisher;
};

// What herdpack measured of the disk set it packed with a configuration, so that the installer can tell a damaged
// or foreign disk from the right one. A configuration made without a pack holds zeros: VolumeCount 0 means that
// nothing is checked.
struct VolumeCheckRecord {
    std::int32_t Size;
    std::uint32_t Crc32;
};

struct PayloadCheckRecord {
    std::int32_t VolumeCount; // volumes with check data, 0 to 3
    VolumeCheckRecord Volumes[kMaxVolumes];
    std::int32_t DecodedSize;  // the trailer's decoded length
    std::int32_t EntryCount;   // the trailer's entry count
    std::uint32_t TrailerCrc32; // of the trailer as herdpack serialises it
};
