#include "packer/setup_fields.h"

#include <array>
#include <cstdio>
#include <iterator>

namespace {

using R = SetupConfigRecord;

constexpr std::array kFields{
    SetupField{"GradientTopColour", &R::GradientTopColour},
    SetupField{"GradientBottomColour", &R::GradientBottomColour},
    SetupField{"TitleColour", &R::TitleColour},
    SetupField{"VolumeCount", &R::VolumeCount},
    SetupField{"GroupName", &R::GroupName},
    SetupField{"ProductName", &R::ProductName},
    SetupField{"MainProgramFile", &R::MainProgramFile},
    SetupField{"FirstVolumeFile", &R::FirstVolumeFile},
    SetupField{"JoinedArchiveFile", &R::JoinedArchiveFile},
    SetupField{"DefaultDestination", &R::DefaultDestination},
    SetupField{"NoticeText", &R::NoticeText},
    SetupField{"TitleText", &R::TitleText},
    SetupField{"ConfirmExitText", &R::ConfirmExitText},
    SetupField{"AbortedText", &R::AbortedText},
    SetupField{"WrongDiskText", &R::WrongDiskText},
    SetupField{"SuccessText", &R::SuccessText},
    SetupField{"BadFirstDiskText", &R::BadFirstDiskText},
    SetupField{"BadDiskText", &R::BadDiskText},
    SetupField{"DamagedSetupText", &R::DamagedSetupText},
    SetupField{"ArchiveCutShortText", &R::ArchiveCutShortText},
    SetupField{"CannotWriteText", &R::CannotWriteText},
    SetupField{"InUseReason", &R::InUseReason},
    SetupField{"SetupFolderText", &R::SetupFolderText},
    SetupField{"AnotherRunText", &R::AnotherRunText},
    SetupField{"UnsettledText", &R::UnsettledText},
    SetupField{"ForeignJournalReason", &R::ForeignJournalReason},
    SetupField{"PlantedNameReason", &R::PlantedNameReason},
    SetupField{"DisplayVersion", &R::DisplayVersion},
    SetupField{"Publisher", &R::Publisher},
    SetupField{"ClaimFailedText", &R::ClaimFailedText},
    SetupField{"RootFolderText", &R::RootFolderText},
    SetupField{"LinkedFolderText", &R::LinkedFolderText},
    SetupField{"OpenFolderText", &R::OpenFolderText},
    SetupField{"UnprotectedFolderText", &R::UnprotectedFolderText},
};

// Octal escapes for everything outside printable ASCII: unlike \x they cannot swallow a following digit.
std::string CxxStringLiteral(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (c == '\r') {
            literal += "\\r";
        } else if (c == '\n') {
            literal += "\\n";
        } else if (byte >= 0x20 && byte < 0x7F) {
            literal += c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            literal += escape;
        }
    }
    return literal + '"';
}

} // namespace

std::span<const SetupField> SetupFields() { return kFields; }

SetupConfigRecord DefaultSetupConfig() {
    return SetupConfigRecord{
        0x00FF0000,
        0x00000000,
        0x0000FFFF,
        1,
        "TapeHerdsman",
        "TapeHerdsman",
        "Herdsman.Exe",
        "Herdsman.001",
        "Herdsman._ML",
        "C:\\Program Files\\TapeHerdsman",
        "TapeHerdsman Setup",
        "TapeHerdsman Installation",
        "Do you really want to terminate the Setup program?",
        "The Installation process has been terminated.",
        "This is not the appropriate disk.\r\nPlease insert the correct disk and Press Enter",
        "TapeHerdsman has been successfully installed.\r\n\r\nDo you wish to run ",
        "Disk number %d is damaged or is not the right disk.\r\nThe installation cannot go on.",
        "Disk number %d is damaged or is not the right disk.\r\nPlease insert the correct disk and press OK, "
        "or press Cancel to stop the installation.",
        "The setup program is damaged: it does not match its disks.\r\nPlease obtain a new copy of the "
        "installation disks.",
        "The installation files end too early: a disk is damaged.\r\nThe installation cannot go on.",
        "%s cannot be written: %s.\r\n\r\nClose any program that uses it and choose Retry, or choose Cancel to "
        "stop the installation and keep what was installed before.",
        "it is in use by another program",
        "The setup program cannot read its own folder: the folder's name holds characters that this "
        "system's language settings cannot show.\r\nPlease copy the installation files to a folder with "
        "a plain name and run SETUP.EXE from there.",
        "Another setup program or uninstaller of TapeHerdsman is running.\r\nLet it finish, then start the "
        "setup program again.",
        "An interrupted installation or removal of TapeHerdsman cannot be put in order: %s is in the way (%s)."
        "\r\n\r\nRemove it, or close the program that uses it, then start the setup program again. Nothing has "
        "been changed.",
        "it was not written by this setup program",
        "something that the setup program did not make stands under that name (a link to another file, a folder, "
        "or a file that has another name elsewhere), and the setup program will not write through it; remove it",
        "1.0",
        "Fernhollow Tapeworks",
        "The setup program cannot make sure that no other setup program or uninstaller of TapeHerdsman is "
        "running: %s cannot be made (%s). Nothing has been changed.\r\n\r\nIf no setup program or uninstaller "
        "is running, an administrator may delete %s; then start the setup program again.",
        "%s is the top folder of a drive or a network share. Every user may add files there, and could change "
        "what is installed there.\r\n\r\nPlease enter a folder of its own, such as C:\\Program "
        "Files\\TapeHerdsman.",
        "%s is a link to another folder (a junction or a symbolic link). The setup program does not install "
        "through it.\r\n\r\nPlease enter the folder it leads to, or another folder.",
        "%s exists already, and users other than the administrators may change it or the files in it. They "
        "could then replace the programs of TapeHerdsman that an administrator later runs.\r\n\r\nChoose Yes "
        "to let only the administrators change the folder and what it holds, as in the Program Files folder, "
        "and install there. Choose No to enter another folder.",
        "The access list of %s cannot be changed (%s).\r\n\r\nPlease enter another folder.",
    };
}

std::string GenerateConfigSource(const SetupConfigRecord& config, std::int32_t expectedArchiveSize,
                                 const PayloadCheckRecord& check, const std::string& origin) {
    std::string source = "// Generated by herdpack from " + origin + ". Do not edit: change the product description.\n"
                         "#include \"setup/setup_config.h\"\n\n"
                         "SetupConfigRecord SetupConfig{\n";
    for (const SetupField& field : kFields) {
        std::string value;
        if (const auto* colour = std::get_if<std::uint32_t R::*>(&field.Member)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(config.*(*colour)));
            value = hex;
        } else if (const auto* number = std::get_if<std::int32_t R::*>(&field.Member)) {
            value = std::to_string(config.*(*number));
        } else {
            value = CxxStringLiteral(config.*std::get<std::string R::*>(field.Member));
        }
        source += "    " + value + ", // " + field.Name + "\n";
    }
    source += "};\n\nconst std::int32_t ExpectedArchiveSize = " + std::to_string(expectedArchiveSize) + ";\n";
    const auto hex = [](std::uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08Xu", static_cast<unsigned>(value));
        return std::string(text);
    };
    source += "\nconst PayloadCheckRecord PayloadCheck{\n    " + std::to_string(check.VolumeCount) +
              ", // volumes checked\n    {";
    for (std::size_t i = 0; i < std::size(check.Volumes); ++i)
        source += std::string(i == 0 ? "" : ", ") + "{" + std::to_string(check.Volumes[i].Size) + ", " +
                  hex(check.Volumes[i].Crc32) + "}";
    source += "}, // size and CRC-32 of each volume\n    " + std::to_string(check.DecodedSize) +
              ", // DecodedSize\n    " + std::to_string(check.EntryCount) + ", // EntryCount\n    " +
              hex(check.TrailerCrc32) + ", // TrailerCrc32\n};\n";
    return source;
}
