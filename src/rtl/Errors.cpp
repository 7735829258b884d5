/*
 * Keeps one pending error per thread and builds the message that grows as a failure travels up the
 * calls. The Raise overloads end in the one taking a TError, which merges the new error with the
 * pending one, stores the result and returns a failed status. A handler then reads the error,
 * takes it or discards it; the last two leave the slot empty for the next step. FatalError stands
 * apart and ends the process.
 */
#include "rtl/Errors.h"

#include "rtl/ThreadError.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

TFatalErrorHandler fatalErrorHandler = nullptr;
void* fatalErrorContext = nullptr;

}  // namespace

std::string WithCause(const std::string& text, const std::string& cause)
{
    if (cause.empty())
        return text;
    if (text.find('\n') != std::string::npos)
        return text + "\r\n\r\n" + cause;
    return text + " (" + cause + ")";
}

bool TError::Is(TErrorKind kind) const
{
    return Kind == kind || (kind == TErrorKind::StreamError && Kind == TErrorKind::DecompressionError) ||
           (kind == TErrorKind::Error && Kind != TErrorKind::SilentAbort);
}

namespace {

// A silent abort has no message either, but its kind keeps it from counting as empty.
bool IsEmpty(const TError& error)
{
    return error.Kind == TErrorKind::Error && error.Code == 0 && error.Message.empty();
}

}  // namespace

#ifndef NDEBUG
TStatus TStatus::Success()
{
    if (ErrorPending())
        FatalError(("A step succeeded with an error left pending: " + ThreadError().Message).c_str());
    return TStatus(State::Done);
}
#endif

TStatus TStatus::Failure()
{
#ifndef NDEBUG
    if (!ErrorPending())
        FatalError("A step failed without saying why");
#endif
    return TStatus(State::Failed);
}

bool ErrorPending()
{
    return !IsEmpty(ThreadError());
}

TStatus Raise(TError error)
{
    TError& pending = ThreadError();
    if (pending.Kind == TErrorKind::SilentAbort) {
        // The problem was reported when the run was aborted: what the callers add on the way
        // up must not be shown as another.
        error.Kind = TErrorKind::SilentAbort;
    } else if (!IsEmpty(pending)) {
        // A plain "Cannot save" raised over an OSError with code 5 and message "denied" becomes
        // "Cannot save (denied)", now an OSError with code 5.
        error.Message = WithCause(error.Message, pending.Message);
        if (error.Kind == TErrorKind::Error)
            error.Kind = pending.Kind;
        if (error.Code == 0)
            error.Code = pending.Code;
    }
    pending = std::move(error);
    return TStatus::Failure();
}

TStatus Raise(std::string message)
{
    return Raise(TError{TErrorKind::Error, std::move(message), 0});
}

TStatus Raise(TErrorKind kind, std::string message, uint32_t code)
{
    return Raise(TError{kind, std::move(message), code});
}

TStatus RaiseSilentAbort()
{
    ThreadError() = TError{TErrorKind::SilentAbort, std::string(), 0};
    return TStatus::Failure();
}

const TError& LastError()
{
    return ThreadError();
}

TError TakeError()
{
    TError& pending = ThreadError();
    TError error = std::move(pending);
    // The move leaves kind and code behind, so without this reset ErrorPending could go on
    // answering true.
    pending = TError();
    return error;
}

void DiscardError()
{
    ThreadError() = TError();
}

std::string NoSystemCause()
{
#ifndef NDEBUG
    FatalError("A system error was reported with the code 0: the failed call sets no code");
#endif
    return "the system gave no reason";
}

TStatus AddContext(const std::string& context)
{
    return Raise(context);
}

void FatalError(const char* text)
{
    // The handler may return; the text then still goes to stderr and the program aborts.
    if (fatalErrorHandler)
        fatalErrorHandler(text, fatalErrorContext);
    std::fputs(text, stderr);
    std::fputs("\n", stderr);
    std::abort();
}

void SetFatalErrorHandler(TFatalErrorHandler handler, void* context)
{
    fatalErrorHandler = handler;
    fatalErrorContext = context;
}
