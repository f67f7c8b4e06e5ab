#pragma once
// The installer's configuration record: everything that differs from one product or build to the next.
// A build supplies it as a generated source (herdpack writes it from the product description).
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
};

extern SetupConfigRecord SetupConfig;

// The number of copied volume bytes that the assembly meter shows as 100 %: the build's real archive size.
extern const std::int32_t ExpectedArchiveSize;
