/*
 * Presents a registry key as an ini file: the constructor opens a key under the root, and each
 * read or write opens its section subkey below the open key (or below the root when none is open)
 * for that one call only. The open key stays in CurrentKey_ until CloseKey, a later successful
 * OpenKey, a change of root or destruction closes it. A missing section or value reads as the
 * default; other registry failures raise ERegistryException with the name put into its message.
 */
#include "runtime/reg_ini_file.h"

#include <cstring>
#include <vector>

namespace {

// Key paths may be written with a leading "\" meaning "from the root"; the registry API wants them without.
const char* RelativePath(const std::string& key) {
    // Skips every leading backslash: "\\Software" becomes "Software".
    const char* path = key.c_str();
    while (*path == '\\') ++path;
    return path;
}

std::string Quoted(const char* format, const std::string& name) {
    std::string text = format;
    // Only the first "%s" is replaced; each message format used here holds exactly one.
    text.replace(text.find("%s"), 2, name);
    return text;
}

// Closes a subkey that was opened for one read or write, on every way out.
class SectionKey {
public:
    SectionKey() = default;
    ~SectionKey() {
        if (Key) RegCloseKey(Key);
    }
    SectionKey(const SectionKey&) = delete;
    SectionKey& operator=(const SectionKey&) = delete;
    HKEY Key = nullptr;
};

} // namespace

TRegIniFile::TRegIniFile(const std::string& fileName) { OpenKey(fileName, true); }

TRegIniFile::~TRegIniFile() { CloseKey(); }

void TRegIniFile::SetRootKey(HKEY root) {
    // Setting the same root again keeps the open key; only a real change closes it.
    if (root == RootKey_) return;
    CloseKey();
    RootKey_ = root;
}

bool TRegIniFile::OpenKey(const std::string& key, bool canCreate) {
    HKEY opened = nullptr;
    LONG status;
    if (canCreate) {
        status = RegCreateKeyExA(RootKey_, RelativePath(key), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &opened, nullptr);
    } else {
        status = RegOpenKeyExA(RootKey_, RelativePath(key), 0, KEY_ALL_ACCESS, &opened);
    }
    // On failure the key that was open before stays open and current.
    if (status != ERROR_SUCCESS) return false;
    // The old key is closed only after the new one has opened, so a failed open never leaves the
    // object without its key.
    CloseKey();
    CurrentKey_ = opened;
    return true;
}

void TRegIniFile::CloseKey() {
    if (CurrentKey_) RegCloseKey(CurrentKey_);
    CurrentKey_ = nullptr;
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) {
    SectionKey sectionKey;
    if (RegOpenKeyExA(ParentKey(), RelativePath(section), 0, KEY_ALL_ACCESS, &sectionKey.Key) != ERROR_SUCCESS) {
        return def;
    }
    DWORD type = 0;
    DWORD size = 0;
    // This first query passes no buffer and only learns the value's type and its size in bytes.
    LONG status = RegQueryValueExA(sectionKey.Key, ident.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return def;
    if (status != ERROR_SUCCESS) throw ERegistryException(Quoted("Failed to get data for '%s'", ident));
    // An empty value reads as "" whatever its type.
    if (size == 0) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        throw ERegistryException(Quoted("Invalid data type for '%s'", ident));
    }
    // The value may grow between the two queries; ask again with the size the registry reports.
    std::vector<char> data;
    do {
        // One spare zero byte past the reported size keeps the text terminated even when the
        // stored data is not.
        data.assign(size + 1, '\0');
        status = RegQueryValueExA(sectionKey.Key, ident.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                  &size);
    } while (status == ERROR_MORE_DATA);
    if (status != ERROR_SUCCESS) throw ERegistryException(Quoted("Failed to get data for '%s'", ident));
    // The type is checked again because the value may have been rewritten between the two queries.
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        throw ERegistryException(Quoted("Invalid data type for '%s'", ident));
    }
    // Stored text need not be terminated, and ends at its first zero when it is.
    return std::string(data.data(), strnlen(data.data(), size));
}

void TRegIniFile::WriteString(const std::string& section, const char* ident, const std::string& value) {
    // The size counts the terminating zero, as REG_SZ data holds it: "abc" is stored as 4 bytes.
    WriteData(section, ident, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void TRegIniFile::WriteDword(const std::string& section, const char* ident, DWORD value) {
    WriteData(section, ident, REG_DWORD, &value, sizeof value);
}

void TRegIniFile::WriteData(const std::string& section, const char* ident, DWORD type, const void* data,
                            DWORD size) {
    SectionKey sectionKey;
    // Creates the section subkey when it is missing; SectionKey closes it both on the throws below
    // and on the normal return.
    if (RegCreateKeyExA(ParentKey(), RelativePath(section), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &sectionKey.Key, nullptr) != ERROR_SUCCESS) {
        throw ERegistryException(Quoted("Failed to create key %s", section));
    }
    if (RegSetValueExA(sectionKey.Key, ident, 0, type, static_cast<const BYTE*>(data), size) !=
        ERROR_SUCCESS) {
        throw ERegistryException(Quoted("Failed to set data for '%s'", ident));
    }
}
