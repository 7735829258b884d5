// The tools' own errors. The tools (the packer, the storage writer) stop at their first
// failure and report it at the top, so they keep exceptions, unlike the setup program and the
// libraries they share with it, whose failures come back as statuses: Check turns a failed
// status into the tool's exception, of the class of its kind.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "rtl/Errors.h"

class EError : public std::exception {
public:
    explicit EError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// A failed system call, with its error code.
class EOSError : public EError {
public:
    EOSError(std::string message, uint32_t code) : EError(std::move(message)), code_(code) {}
    uint32_t Code() const noexcept { return code_; }

private:
    uint32_t code_;
};

// The error this thread's last failure left, as an exception.
[[noreturn]] inline void ThrowLastError()
{
    TError error = TakeError();
    if (error.Kind == TErrorKind::OSError)
        throw EOSError(std::move(error.Message), error.Code);
    throw EError(std::move(error.Message));
}

inline void Check(TStatus status)
{
    if (!status)
        ThrowLastError();
}

// The value of a step that was done.
template <typename T>
T Check(TResult<T> result)
{
    Check(result.Status());
    return *result;
}
