#pragma once
// What the sample product's setup program shows and where it installs, as a user reads it: the scenarios
// compare against these, so a changed text is changed here once.
#include <string>

namespace e2e {

inline const std::string kProduct = "TapeHerdsman";
// The sample's version and maker, as the list of installed programs shows them.
inline const std::string kDisplayVersion = "1.0";
inline const std::string kPublisher = "Fernhollow Tapeworks";
inline const std::string kDefaultDestination = "C:\\Program Files\\TapeHerdsman";
inline const std::string kConfirmText = "Do you really want to terminate the Setup program?";
inline const std::string kAbortedText = "The Installation process has been terminated.";
inline const std::string kWrongDiskText =
    "This is not the appropriate disk.\r\nPlease insert the correct disk and Press Enter";
inline const std::string kFinalQuestion =
    "TapeHerdsman has been successfully installed.\r\n\r\nDo you wish to run TapeHerdsman?";
inline const std::string kBadFirstDiskText =
    "Disk number 1 is damaged or is not the right disk.\r\nThe installation cannot go on.";
inline const std::string kBadSecondDiskText =
    "Disk number 2 is damaged or is not the right disk.\r\nPlease insert the correct disk and press OK, or press "
    "Cancel to stop the installation.";
inline const std::string kDamagedSetupText =
    "The setup program is damaged: it does not match its disks.\r\nPlease obtain a new copy of the installation "
    "disks.";
inline const std::string kArchiveCutShortText =
    "The installation files end too early: a disk is damaged.\r\nThe installation cannot go on.";
inline const std::string kSetupFolderText =
    "The setup program cannot read its own folder: the folder's name holds characters that this system's language "
    "settings cannot show.\r\nPlease copy the installation files to a folder with a plain name and run SETUP.EXE "
    "from there.";
inline const std::string kStandBy = "Please Stand By...";
inline const std::string kAnotherRunText = "Another setup program or uninstaller of TapeHerdsman is running.\r\nLet it "
                                           "finish, then start the setup program again.";
// "%s" the path in the way, then the reason.
inline std::string UnsettledText(const std::string& path, const std::string& reason) {
    return "An interrupted installation or removal of TapeHerdsman cannot be put in order: " + path +
           " is in the way (" + reason + ").\r\n\r\nRemove it, or close the program that uses it, then start the "
           "setup program again. Nothing has been changed.";
}
// Why a name that stands for something the setup program did not make is not used.
inline const std::string kPlantedNameReason =
    "something that the setup program did not make stands under that name (a link to another file, a folder, or a "
    "file that has another name elsewhere), and the setup program will not write through it; remove it";
inline constexpr int kDestinationEdit = 104;
inline constexpr int kGroupEdit = 102;

} // namespace e2e
