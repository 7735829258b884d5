#include "rtl/Errors.h"

#include "rtl/ThreadError.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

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
    ThreadError() = std::move(error);
    return TStatus::Failure();
}

TStatus Raise(std::string message)
{
    return Raise(TErrorKind::Error, std::move(message));
}

TStatus Raise(TErrorKind kind, std::string message, uint32_t code)
{
    TError& error = ThreadError();
    error.Kind = kind;
    error.Message = std::move(message);
    error.Code = code;
    return TStatus::Failure();
}

TStatus RaiseSilentAbort()
{
    return Raise(TErrorKind::SilentAbort, std::string());
}

const TError& LastError()
{
    return ThreadError();
}

TError TakeError()
{
    TError& pending = ThreadError();
    TError error = std::move(pending);
    pending = TError();
    return error;
}

void DiscardError()
{
    ThreadError() = TError();
}

TStatus AddContext(const std::string& context)
{
    TError& error = ThreadError();
    error.Message = WithCause(context, error.Message);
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
