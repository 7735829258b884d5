#include "rtl/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Each thread keeps the error of its own last failure: the download runs beside the dialogs.
thread_local TError threadError;

TFatalErrorHandler fatalErrorHandler = nullptr;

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
    return Kind == kind || (kind == TErrorKind::StreamError && Kind == TErrorKind::DecompressionError);
}

TStatus Raise(TError error)
{
    threadError = std::move(error);
    return TStatus::Failure();
}

TStatus Raise(std::string message)
{
    return Raise(TErrorKind::Error, std::move(message));
}

TStatus Raise(TErrorKind kind, std::string message, uint32_t code)
{
    threadError.Kind = kind;
    threadError.Message = std::move(message);
    threadError.Code = code;
    return TStatus::Failure();
}

TStatus RaiseSilentAbort()
{
    return Raise(TErrorKind::SilentAbort, std::string());
}

const TError& LastError()
{
    return threadError;
}

TError TakeError()
{
    TError error = std::move(threadError);
    threadError = TError();
    return error;
}

void DiscardError()
{
    threadError = TError();
}

TStatus AddContext(const std::string& context)
{
    threadError.Message = WithCause(context, threadError.Message);
    return TStatus::Failure();
}

void FatalError(const char* text)
{
    if (fatalErrorHandler)
        fatalErrorHandler(text);
    std::fputs(text, stderr);
    std::fputs("\n", stderr);
    std::abort();
}

void SetFatalErrorHandler(TFatalErrorHandler handler)
{
    fatalErrorHandler = handler;
}
