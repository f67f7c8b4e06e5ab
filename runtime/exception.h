#pragma once
// The error types that end a run through the top-level error report. Portable: the decoder raises them too.
#include <exception>
#include <string>

// The general exception that carries a message text; the report names its class, as the run-time
// library of the original did ("Exception EInOutError in module ...").
class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    const char* what() const noexcept override { return Message_.c_str(); }
    const std::string& Message() const noexcept { return Message_; }
    virtual const char* ClassName() const noexcept { return "Exception"; }
    // Code address of the place that raised the error, shown by the report.
    const void* Address() const noexcept { return Address_; }

private:
    std::string Message_;
    const void* Address_;
};

// A file operation failed; ErrorCode is the platform's error code or 100/101 for short reads and writes.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    // The same, naming the file it happened to: where the installation leaves files the user may have to find.
    EInOutError(int errorCode, const std::string& path);
    const char* ClassName() const noexcept override { return "EInOutError"; }
    int ErrorCode() const noexcept { return ErrorCode_; }
    const std::string& Path() const noexcept { return Path_; }

private:
    int ErrorCode_;
    std::string Path_;
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory();
    const char* ClassName() const noexcept override { return "EOutOfMemory"; }
};

// The text of an I/O error code: 2 "File not found", ..., any other "I/O error %d".
std::string IoErrorText(int errorCode);

// "Exception %s in module %s at %p." + LF + message, with a "." appended when the message lacks one.
std::string FormatErrorReport(const char* className, const std::string& moduleName, const void* address,
                              const std::string& message);
