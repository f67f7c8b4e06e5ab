// Linked as the setup programs are, with the lean run-time stand-ins ahead of the C++ library: the errors
// that the library raises still reach a handler with their texts, the exception machinery keeps its state
// in the stand-ins' one record and locks, and it leaves the caller's last-error code alone.
// Exits with the number of failed checks.
#include "runtime/exception.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Check(bool ok, const char* what, const std::string& seen) {
    if (ok) return;
    std::printf("FAILED: %s (saw \"%s\")\n", what, seen.c_str());
    ++failures;
}

// Through several frames, as an I/O error leaves the file layer.
__attribute__((noinline)) void RaiseIoErrorFrom(int depth) {
    if (depth == 0) throw EInOutError(2);
    RaiseIoErrorFrom(depth - 1);
}

} // namespace

int main(int argc, char**) {
    // argc keeps the compiler from settling any of these at build time.
    try {
        RaiseIoErrorFrom(argc + 4);
        Check(false, "an I/O error is raised", "");
    } catch (const Exception& error) {
        Check(std::string(error.ClassName()) == "EInOutError" && error.Message() == "File not found",
              "an I/O error arrives as EInOutError \"File not found\"", error.Message());
    }
    try {
        const std::string text = "abc";
        Check(false, "substr past the end throws", text.substr(argc + 4));
    } catch (const Exception& error) {
        Check(error.Message() == "basic_string::substr: __pos (which is 5) > this->size() (which is 3)",
              "the library's out-of-range text is expanded", error.Message());
    }
    try {
        std::vector<char> bytes;
        bytes.reserve(bytes.max_size() + argc);
        Check(false, "an impossible reserve throws", "");
    } catch (const Exception& error) {
        Check(error.Message() == "vector::reserve", "a length error carries the library's text", error.Message());
    }
    try {
        const void* memory = ::operator new(static_cast<std::size_t>(-1) / 2 + argc);
        Check(memory == nullptr, "an impossible allocation throws", "");
    } catch (const std::bad_alloc&) {
        // std::bad_alloc, which the report names EOutOfMemory.
    }
    // The exception state that the stand-ins keep: a rethrow finds the caught exception, a handler inside a
    // handler stacks on it, and a destructor run by unwinding sees the exception in flight.
    struct SeesUncaught {
        int* Seen;
        ~SeesUncaught() { *Seen = std::uncaught_exceptions(); }
    };
    int uncaughtDuringUnwind = -1;
    try {
        try {
            const SeesUncaught watcher{&uncaughtDuringUnwind};
            RaiseIoErrorFrom(argc);
        } catch (const Exception&) {
            try {
                throw Exception("inner");
            } catch (const Exception& inner) {
                Check(inner.Message() == "inner", "a handler inside a handler catches its own", inner.Message());
            }
            throw;
        }
    } catch (const Exception& error) {
        Check(error.ClassName() == std::string("EInOutError"), "a rethrow passes on the caught exception",
              error.ClassName());
    }
    Check(uncaughtDuringUnwind == 1, "unwinding counts the exception in flight", std::to_string(uncaughtDuringUnwind));
    Check(std::uncaught_exceptions() == 0, "nothing is in flight after the handlers",
          std::to_string(std::uncaught_exceptions()));
    SetLastError(1234);
    try {
        throw Exception("x");
    } catch (const Exception&) {
        Check(GetLastError() == 1234, "throwing and catching keep the last-error code",
              std::to_string(GetLastError()));
    }
    std::printf("%d failed\n", failures);
    return failures;
}
