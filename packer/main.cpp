// herdpack: turns a product description and the product's files into the shippable disk set, and reads
// disk sets back. Errors come back here as text and leave as one line on standard error.
#include "packer/command_line.h"

#include <iostream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// One line on standard error. In a Windows console the text (in the ANSI code page, as the command line and the
// file names are) is written as Unicode, so that a name such as "Répertoire" does not turn into the console's
// OEM characters.
void PrintError(const std::string& line) {
#ifdef _WIN32
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        const std::string text = line + "\r\n";
        const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    std::cerr << line << '\n';
}

} // namespace

int main(int argc, char** argv) { return RunCommandLine(argc, argv, HERD_VERSION, PrintError); }
