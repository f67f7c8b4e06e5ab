#pragma once
// The top-level error report: the one place where a fatal error becomes text. It shows a task-modal
// stop box without owner, captioned "Application Error", and ends the process with exit code 1.
#include <windows.h>

#include <exception>
#include <string>

// Runs once, before the report is shown, when set: the installation puts the earlier files back there. What it
// returns (what it could not put back, and where that is) ends the report's text.
extern std::string (*FatalErrorCleanup)() noexcept;

[[noreturn]] void ReportFatalError(const std::exception& error);
[[noreturn]] void ReportUnknownFatalError();

// Runs a callback body that Windows itself called. A C++ exception must not unwind through the system's
// frames (the i686 build's DWARF unwinding cannot), so every error is caught here and reported, which
// ends the process: the observable result is that of an uncaught error.
template <class Body>
auto GuardCallback(Body&& body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception& error) {
        ReportFatalError(error);
    } catch (...) {
        ReportUnknownFatalError();
    }
}
