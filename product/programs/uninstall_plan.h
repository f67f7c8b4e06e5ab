#pragma once
// What the uninstaller removes and how it hands the work to its copy: portable rules, tested natively.
// The Win32 program (uninstal.cpp) only carries them out.
#include "payload/file_placement.h"
#include "runtime/path.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct InstalledFile {
    FilePlace Place;
    std::string_view Name;
};

struct FileRemovalPlan {
    std::vector<std::string> Remove; // paths to delete where they exist
    std::vector<std::string> Keep;   // files kept if present (KeptIfPresent), left in place
};

// helpIsOurs: the uninstall entry names this installation's folder. The help folder is shared by every
// installation of the product: after a reinstall elsewhere its help file is the other installation's.
inline FileRemovalPlan PlanFileRemoval(const std::vector<InstalledFile>& files, std::string_view destination,
                                       std::string_view windowsDir, bool helpIsOurs) {
    FileRemovalPlan plan;
    for (const InstalledFile& file : files) {
        const std::string inDestination = PathJoin(destination, file.Name);
        if (KeptIfPresent(file.Name)) {
            plan.Keep.push_back(inDestination);
            continue;
        }
        if (file.Place == FilePlace::Help && helpIsOurs) {
            plan.Remove.push_back(PathJoin(HelpFolder(windowsDir), file.Name));
        }
        // A help file lands in the destination when the Help folder could not take it.
        plan.Remove.push_back(inDestination);
    }
    return plan;
}

// The text without the blanks and tabs around it.
inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The program that an uninstall entry's command names. The setup program writes the path in quotation marks,
// so that Windows cannot take "C:\Program" for the program; an entry of an older installation holds the bare
// path, blanks and all. Blanks around the command do not count; nothing may follow the closing mark but blanks.
inline std::string UninstallCommandProgram(std::string_view command) {
    command = TrimBlanks(command);
    if (command.empty() || command.front() != '"') return std::string(command);
    const std::size_t close = command.find('"', 1);
    if (close != command.size() - 1) return {};
    return std::string(command.substr(1, close - 1));
}

// The uninstaller runs twice. Started without arguments it asks, then starts a copy of itself from the
// temporary folder and ends, because a running program cannot delete its own file. The copy gets
// "/remove <parent> <ready> <copy> <folder>": a handle of the first process (to check that it is the one that
// asked, and to wait for its end), an event that the copy sets once it has taken over, the inherited handle
// of the copy's own file, and the installation folder.
struct UninstallRequest {
    bool Remove = false;
    std::uint64_t ParentHandle = 0;
    std::uint64_t ReadyEvent = 0;
    std::uint64_t CopyHandle = 0; // the copy's own file, opened by the first run without delete sharing
    std::string Folder;
};

// Handles are pointer-sized: written as such, a 32-bit program needs no 64-bit division to write them.
inline std::string RemovalArguments(std::uintptr_t parentHandle, std::uintptr_t readyEvent, std::uintptr_t copyFile,
                                    std::string_view folder) {
    return "/remove " + std::to_string(parentHandle) + " " + std::to_string(readyEvent) + " " +
           std::to_string(copyFile) + " \"" + std::string(folder) + "\"";
}

// Arguments as WinMain receives them (without the program's name); nothing when they make no sense.
inline std::optional<UninstallRequest> ParseUninstallArguments(std::string_view arguments) {
    // A decimal number followed by a blank, taken off the front of text.
    auto number = [](std::string_view& text, std::uint64_t* value) {
        std::size_t digits = 0;
        *value = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            if (*value > (UINT64_MAX - 9) / 10) return false;
            *value = *value * 10 + static_cast<unsigned>(text[digits] - '0');
            ++digits;
        }
        if (digits == 0 || digits == text.size() || text[digits] != ' ') return false;
        text = TrimBlanks(text.substr(digits));
        return true;
    };
    arguments = TrimBlanks(arguments);
    if (arguments.empty()) return UninstallRequest{};
    constexpr std::string_view kSwitch = "/remove ";
    if (arguments.substr(0, kSwitch.size()) != kSwitch) return std::nullopt;
    arguments = TrimBlanks(arguments.substr(kSwitch.size()));

    UninstallRequest request;
    request.Remove = true;
    if (!number(arguments, &request.ParentHandle) || !number(arguments, &request.ReadyEvent) ||
        !number(arguments, &request.CopyHandle))
        return std::nullopt;
    std::string_view folder = arguments;
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
    if (folder.empty() || folder.find('"') != std::string_view::npos) return std::nullopt;
    request.Folder = std::string(folder);
    return request;
}
