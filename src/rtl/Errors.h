// The program's errors. A step that fails says so with its result (a TStatus, or a TResult
// where it gives a value: a stream's count or position too) and leaves the error's
// description with its thread, where the step that handles the failure takes it. The program
// carries no exception machinery: a failure is an ordinary return all the way up.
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

    // Whether the error is of kind or of a kind below it: a decompression error is a stream
    // error, and every error but the silent abort is an error the program reports.
    bool Is(TErrorKind kind) const;
};

// The outcome of a step: done, declined or failed. Declined is the third way a step can end
// without failing: the person said no (cancelled a dialog, declined a download), or the data
// left nothing to do; nothing is raised for it, and the callers up the chain stop as they
// would on a failure, without a message. A step that can never decline only says done or
// failed. On failure the thread's error says why. The outcome must be looked at: a caller
// that has nothing to do on failure or refusal passes it on (YB_TRY).
class [[nodiscard]] TStatus {
public:
    // Debug builds check that no error is left pending (raised and then forgotten); elsewhere
    // the outcome costs nothing, as a stream's every read gives one.
#ifdef NDEBUG
    static constexpr TStatus Success() { return TStatus(State::Done); }
#else
    static TStatus Success();
#endif
    // The failure of a step whose error is already with the thread (one raised by a step it
    // called). Debug builds check that there is one.
    static TStatus Failure();
    static constexpr TStatus Declined() { return TStatus(State::Declined); }

    // True only for a step that was done.
    constexpr explicit operator bool() const { return state_ == State::Done; }
    constexpr bool Failed() const { return state_ == State::Failed; }
    constexpr bool WasDeclined() const { return state_ == State::Declined; }

private:
    enum class State : uint8_t { Done, Declined, Failed };
    constexpr explicit TStatus(State state) : state_(state) {}
    State state_;
};

// The outcome of a step that gives a value when it is done: the value, or the status of a
// failure or refusal.
template <class T>
class [[nodiscard]] TResult {
public:
    TResult(T value) : value_(static_cast<T&&>(value)), status_(TStatus::Success()) {}
    // Only a failure or a refusal: a step that is done gives its value.
    TResult(TStatus status) : value_(), status_(status) {}

    explicit operator bool() const { return static_cast<bool>(status_); }
    TStatus Status() const { return status_; }

    // The value of a step that was done.
    T& operator*() { return value_; }
    const T& operator*() const { return value_; }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }

private:
    T value_;
    TStatus status_;
};

inline TStatus StatusOf(TStatus status) { return status; }
template <class T>
TStatus StatusOf(const TResult<T>& result)
{
    return result.Status();
}

// Passes a failure or a refusal on to the caller, whose own result is a TStatus or a
// TResult.
#define YB_TRY(step)                                          \
    do {                                                      \
        const TStatus yb_try_status_ = StatusOf(step);        \
        if (!yb_try_status_)                                  \
            return yb_try_status_;                            \
    } while (false)

// Leaves the error with the thread and returns the failure to hand up. An error raised while
// another is pending (the failure of a step it called) keeps that one as its cause: the
// message becomes "message (cause)", and a plain error takes over the cause's kind and code,
// so that a handler can still tell an OS error or a stream error from the rest; over a silent
// abort the error stays a silent abort. A step that means to replace the pending error takes
// or discards it first.
TStatus Raise(TError error);
TStatus Raise(std::string message);
TStatus Raise(TErrorKind kind, std::string message, uint32_t code = 0);
// Ends the run without a message of its own. The problem that led to it has been reported
// already, so a pending error is dropped.
TStatus RaiseSilentAbort();

// The error of this thread's last failure (an empty error when there was none).
const TError& LastError();
// Hands the error over to the step that handles it; the thread holds none afterwards.
TError TakeError();
// The failure is dealt with and its error not needed (a probe that may fail).
void DiscardError();

// The cause given for a failed system call whose code is 0, which names no failure: a step
// asked the system for its error after a call that sets none. Debug builds stop there; a
// release build reports the context with this cause instead of "0: <text for success>".
std::string NoSystemCause();

// Says what was being done when the pending error happened: "context (cause)", keeping the
// cause's kind and code. Returns the failure.
TStatus AddContext(const std::string& context);

// Whether this thread holds an error that nobody has taken yet.
bool ErrorPending();

// Ends the program at once: for what cannot happen unless the program itself is wrong (an
// index outside a list it built) and for memory that cannot be had. The handler the program
// installs says so to the user; then the program aborts.
[[noreturn]] void FatalError(const char* text);
// context is handed to the handler as it was given: the run that is to tell the end.
using TFatalErrorHandler = void (*)(const char* text, void* context);
void SetFatalErrorHandler(TFatalErrorHandler handler, void* context);
