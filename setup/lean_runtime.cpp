// Linked into the setup programs and the uninstaller (and test programs linked like them), ahead of the static
// C++ and thread libraries: each definition here stands in for a library member that would drag a large share
// of those libraries onto the first disk, so the linker never pulls that member in. Errors keep flowing as
// exceptions to the top-level error report.
//
// - The library's throw helpers build std::logic_error and friends, whose copy-on-write strings pull in
//   the whole old string, random_device and their formatting; here they raise the report's Exception.
// - The verbose terminate handler pulls in the demangler and stdio, for a program without a console.
// - The unwinder asks the POSIX thread layer for its once-only setup and its locks; the thread layer's
//   members that provide those carry thread creation, timed waits and events with them.
// - The library keeps the exception state per thread through emulated thread-local storage. These
//   programs run one thread, so one state serves.
// - The start-up code patches the program's references to data in DLLs that the linker could not bind
//   (pseudo-relocations), with its section lookup, page protection and stdio error text. These programs
//   are linked with no such reference allowed (setup/CMakeLists.txt), so there is nothing to patch.
#include "runtime/exception.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// The library formats its out-of-range texts with %s and %zu only (and %% for a percent sign).
std::string ExpandRangeMessage(const char* format, std::va_list args) {
    std::string text;
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            text += *at;
        } else if (at[1] == 's') {
            text += va_arg(args, const char*);
            ++at;
        } else if (at[1] == 'z' && at[2] == 'u') {
            text += std::to_string(va_arg(args, std::size_t));
            at += 2;
        } else if (at[1] == '%') {
            text += '%';
            ++at;
        } else {
            text += *at;
        }
    }
    return text;
}

// The thread layer keeps the caller's last-error code across its calls, and so must this: an I/O error
// reads GetLastError while its exception is being thrown.
class KeepLastError {
public:
    KeepLastError() : Saved_(GetLastError()) {}
    ~KeepLastError() { SetLastError(Saved_); }
    KeepLastError(const KeepLastError&) = delete;
    KeepLastError& operator=(const KeepLastError&) = delete;

private:
    DWORD Saved_;
};

} // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }

void __throw_bad_array_new_length() { throw bad_array_new_length(); }

void __throw_length_error(const char* message) { throw Exception(message); }

void __throw_logic_error(const char* message) { throw Exception(message); }

void __throw_out_of_range(const char* message) { throw Exception(message); }

void __throw_out_of_range_fmt(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string message = ExpandRangeMessage(format, args);
    va_end(args);
    throw Exception(std::move(message));
}

} // namespace std

namespace __gnu_cxx {

// Every error is caught at the callback boundaries and reported there; a terminate can only come from
// an error raised while another unwinds, and a program without a console has nobody to print to.
void __verbose_terminate_handler() { std::abort(); }

} // namespace __gnu_cxx

// The POSIX thread layer's types as its header defines them (its declarations would import them from a DLL).
using pthread_once_t = long;
using pthread_mutex_t = std::intptr_t;
using pthread_mutexattr_t = unsigned;

namespace {

// A mutex word as the thread layer's static initializer leaves it: unlocked.
constexpr pthread_mutex_t kUnlocked = -1;
constexpr pthread_mutex_t kLocked = 1;

} // namespace

extern "C" {

int pthread_once(pthread_once_t* once, void (*init)()) {
    // 0: not run, 1: running, 2: done. A second thread waits for the first to finish.
    enum : long { kNotRun, kRunning, kDone };
    if (InterlockedCompareExchange(once, kDone, kDone) == kDone) return 0;
    KeepLastError keep;
    if (InterlockedCompareExchange(once, kRunning, kNotRun) == kNotRun) {
        init();
        InterlockedExchange(once, kDone);
        return 0;
    }
    while (InterlockedCompareExchange(once, kDone, kDone) != kDone) Sleep(0);
    return 0;
}

// The library locks only around its exception allocation pool and the unwinder's table registry, briefly
// and never twice on one thread: a lock that yields while another thread holds it serves.
int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t*) {
    std::atomic_ref(*mutex).store(kUnlocked);
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t*) { return 0; }

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    for (pthread_mutex_t expected = kUnlocked; !std::atomic_ref(*mutex).compare_exchange_weak(expected, kLocked);
         expected = kUnlocked) {
        Sleep(0);
    }
    return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
    std::atomic_ref(*mutex).store(kUnlocked);
    return 0;
}

} // extern "C"

namespace __cxxabiv1 {

// The C++ ABI's exception state: the stack of caught exceptions and the count of those being thrown.
struct __cxa_eh_globals {
    void* CaughtExceptions;
    unsigned int UncaughtExceptions;
};

namespace {
__cxa_eh_globals ExceptionState;
} // namespace

extern "C" {
__cxa_eh_globals* __cxa_get_globals() noexcept { return &ExceptionState; }
__cxa_eh_globals* __cxa_get_globals_fast() noexcept { return &ExceptionState; }
} // extern "C"

} // namespace __cxxabiv1

extern "C" void _pei386_runtime_relocator() {}
