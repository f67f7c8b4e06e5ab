#include "runtime/exception.h"

#include <cstdint>
#include <new>

// Not inlined, so that the return address is the code that raised the error.
__attribute__((noinline)) Exception::Exception(std::string message)
    : Message_(std::move(message)), Address_(__builtin_return_address(0)) {}

EInOutError::EInOutError(int errorCode) : Exception(IoErrorText(errorCode)), ErrorCode_(errorCode) {}

EInOutError::EInOutError(int errorCode, const std::string& path)
    : Exception(path + ": " + IoErrorText(errorCode)), ErrorCode_(errorCode), Path_(path) {}

EOutOfMemory::EOutOfMemory() : Exception("Out of memory") {}

std::string IoErrorText(int errorCode) {
    switch (errorCode) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    default: return "I/O error " + std::to_string(errorCode);
    }
}

std::string FormatErrorReport(const char* className, const std::string& moduleName, const void* address,
                              const std::string& message) {
    // The address in upper-case hexadecimal with as many digits as a pointer has, the same on both builds.
    // Spelled out: the C library's formatter outweighs the rest of the error report in SETUP.EXE, and its own %p
    // writes lower case in the i686 build and upper case in the x86_64 one.
    char digits[2 * sizeof(void*)];
    auto value = reinterpret_cast<std::uintptr_t>(address);
    for (auto at = sizeof digits; at-- > 0; value >>= 4) digits[at] = "0123456789ABCDEF"[value & 15];
    std::string text = "Exception ";
    text += className;
    text += " in module ";
    text += moduleName;
    text += " at ";
    text.append(digits, sizeof digits);
    text += ".\n";
    text += message;
    if (message.empty() || message.back() != '.') text += '.';
    return text;
}
