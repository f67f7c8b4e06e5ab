#pragma once
// The registry ini class: a registry key seen as an ini file, whose sections are subkeys and whose idents
// are values. Its failures raise ERegistryException, which nothing catches: the top-level error report
// shows them.
#include "runtime/exception.h"

#include <windows.h>

#include <string>

class ERegistryException : public Exception {
public:
    explicit ERegistryException(std::string message) : Exception(std::move(message)) {}
    const char* ClassName() const noexcept override { return "ERegistryException"; }
};

class TRegIniFile {
public:
    // Opens fileName under HKEY_CURRENT_USER with full access, creating it when it is missing.
    explicit TRegIniFile(const std::string& fileName);
    ~TRegIniFile();
    TRegIniFile(const TRegIniFile&) = delete;
    TRegIniFile& operator=(const TRegIniFile&) = delete;

    HKEY RootKey() const noexcept { return RootKey_; }
    // A different root closes the open key; later openings start from the new root.
    void SetRootKey(HKEY root);
    // The open key, or 0 when none is open.
    HKEY CurrentKey() const noexcept { return CurrentKey_; }

    // Opens key under the root with full access (created when canCreate and missing) and makes it the
    // open key. Reports the outcome; raises nothing.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();

    // The string value ident of the subkey section; def when the subkey or the value is missing.
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def);
    // Writes ident as REG_SZ into the subkey section of the open key (of the root when none is open),
    // creating the subkey.
    void WriteString(const std::string& section, const char* ident, const std::string& value);
    // Writes ident as REG_DWORD, the same way and with the same failures.
    void WriteDword(const std::string& section, const char* ident, DWORD value);

private:
    // The value names are plain texts: a std::string for each would cost every call of the setup program code.
    void WriteData(const std::string& section, const char* ident, DWORD type, const void* data, DWORD size);

    HKEY ParentKey() const noexcept { return CurrentKey_ ? CurrentKey_ : RootKey_; }

    HKEY RootKey_ = HKEY_CURRENT_USER;
    HKEY CurrentKey_ = nullptr;
};
