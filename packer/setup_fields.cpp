/*
 * Holds herdpack's table of the installer record's fields and the record's default values. kFields
 * pairs each field's name with a pointer to its member of SetupConfigRecord, so code holding a
 * record and a table entry can read or write that member without naming it. SetupFields hands the
 * table out as a read-only span. DefaultSetupConfig fills a record by position, so both its values
 * and the table line up with the record's member order: the three colours and the volume count
 * first, then the thirty texts.
 */
#include "packer/setup_fields.h"

#include <array>

namespace {

using R = SetupConfigRecord;

// std::array deduces both its element type and its size (34 here) from this list, so adding an
// entry changes no count. Each member pointer converts to the one variant alternative of its own
// type, so a field's kind (unsigned, signed or text) follows the member's declared type. A member
// of any other type fails to compile here.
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

} // namespace

// The span views the namespace-scope array, which lives for the whole program, so a caller may
// keep the span. It converts implicitly from the std::array with all 34 of its elements.
std::span<const SetupField> SetupFields() { return kFields; }

// Builds a fresh record on each call, so a caller may override fields of its copy without touching
// the defaults that later calls return.
SetupConfigRecord DefaultSetupConfig() {
    // The braces fill the record's members by position, not by name: the first value goes to the
    // first member, and so on. Inserting a member into SetupConfigRecord without inserting its
    // value at the same place here shifts every later value onto the wrong member, or fails to
    // compile where a text lands on a number. The %d and %s markers stay plain characters here;
    // nothing in this function fills them in.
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
