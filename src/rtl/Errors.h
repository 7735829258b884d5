// The program's errors. A step that fails says so with its result (a TStatus, or -1 where it
// returns a count or a position) and leaves the error's description with its thread, where
// the step that handles the failure takes it. The program carries no exception machinery: a
// failure is an ordinary return all the way up.
#pragma once

#include <cstdint>
#include <string>

// A message followed by its root cause: "text (cause)", or the cause in a paragraph of its
// own after a text of several lines. An empty cause leaves the text as it is.
std::string WithCause(const std::string& text, const std::string& cause);

// What went wrong, for the handlers that treat some failures apart from the rest.
enum class TErrorKind : uint8_t {
    Error,               // any failure the program reports with its message
    SilentAbort,         // ends the run without a message of its own (a declined hook, a
                         // problem already logged in silent mode)
    OSError,             // a failed system call; the error's code is the Win32 code
    StreamError,         // reading, writing or seeking a stream failed or is not supported
    DecompressionError,  // damaged or truncated compressed data (a stream error too)
    ListError,           // an index outside a list
    DescriptionError,    // a component description that cannot be used
    DownloadTerminated,  // the user stopped a download
    UninstInfoError,     // an uninstall information file that cannot be used
};

struct TError {
    TErrorKind Kind = TErrorKind::Error;
    std::string Message;
    uint32_t Code = 0;  // the Win32 error code of an OSError, 0 where none applies

    // Whether the error is of kind or of a kind below it (a decompression error is a stream
    // error).
    bool Is(TErrorKind kind) const;
};

// The outcome of a step that can fail. It must be looked at: a caller that has nothing to do
// on failure passes it on (YB_TRY). On failure the thread's error says why.
class [[nodiscard]] TStatus {
public:
    static constexpr TStatus Success() { return TStatus(true); }
    // The failure of a step whose error is already with the thread (one raised by a step
    // it called).
    static constexpr TStatus Failure() { return TStatus(false); }

    constexpr explicit operator bool() const { return ok_; }

private:
    constexpr explicit TStatus(bool ok) : ok_(ok) {}
    bool ok_;
};

// Passes a failure on to the caller, whose own result is a TStatus.
#define YB_TRY(step)                        \
    do {                                    \
        if (!(step))                        \
            return TStatus::Failure();      \
    } while (false)

// The -1 that a step returning a count or a position gives for the failure.
constexpr int32_t FailureCount(TStatus) { return -1; }

// Leaves the error with the thread and returns the failure to hand up.
TStatus Raise(TError error);
TStatus Raise(std::string message);
TStatus Raise(TErrorKind kind, std::string message, uint32_t code = 0);
// Ends the run without a message of its own.
TStatus RaiseSilentAbort();

// The error of this thread's last failure (an empty error when there was none).
const TError& LastError();
// Hands the error over to the step that handles it; the thread holds none afterwards.
TError TakeError();
// The failure is dealt with and its error not needed (a probe that may fail).
void DiscardError();

// Replaces the message of the thread's error, keeping its kind and code: "context (cause)"
// with the former message as the cause. Returns the failure.
TStatus AddContext(const std::string& context);

// Ends the program at once: for what cannot happen unless the program itself is wrong (an
// index outside a list it built) and for memory that cannot be had. The handler the program
// installs says so to the user; then the program aborts.
[[noreturn]] void FatalError(const char* text);
using TFatalErrorHandler = void (*)(const char* text);
void SetFatalErrorHandler(TFatalErrorHandler handler);
