// The error types of the program. Steps raise them; the top level swallows them.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

// A message followed by its root cause: "text (cause)", or the cause in a paragraph of its
// own after a text of several lines. An empty cause leaves the text as it is.
inline std::string WithCause(const std::string& text, const std::string& cause)
{
    if (cause.empty())
        return text;
    if (text.find('\n') != std::string::npos)
        return text + "\r\n\r\n" + cause;
    return text + " (" + cause + ")";
}

// Base of every error the program raises on purpose.
class EError : public std::exception {
public:
    explicit EError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// Ends the run without a message of its own: a declined hook, a logged problem in
// silent mode. The top level swallows it like any other error.
class ESilentAbort : public EError {
public:
    ESilentAbort() : EError(std::string()) {}
};

// A failed system call; carries the Win32 error code (0 where none applies).
class EOSError : public EError {
public:
    EOSError(std::string message, uint32_t code) : EError(std::move(message)), code_(code) {}
    uint32_t Code() const noexcept { return code_; }

private:
    uint32_t code_;
};

// Reading, writing or seeking a stream failed, or the stream does not support it.
class EStreamError : public EError {
public:
    using EError::EError;
};

// Damaged or truncated compressed data.
class EDecompressionError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// An index outside a list, such as a message line the package does not have.
class EListError : public EError {
public:
    using EError::EError;
};
