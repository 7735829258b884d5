#include "components/win/CompDownload.h"

#include <utility>
#include <vector>

#include "components/CompSetupStrings.h"
#include "install/qxUtils.h"
#include "install/win/qxWinUtils.h"
#include "rtl/FileStream.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"
#include "rtl/win/WideText.h"

namespace {

// Redirections followed for one download; a loop ends after them.
constexpr int kMostRedirections = 10;
// How long a confirmed abort waits for the worker before the dialog ends anyway.
constexpr DWORD kAbortWaitMs = 5000;
// How long the end of the download waits for the worker: long enough for a large component
// file it may be installing, which it does not interrupt.
constexpr DWORD kWorkerEndWaitMs = 30000;
// A transfer that moves no byte for this long fails: the connection, the request and its
// answer, and every read of the body each get this much time.
constexpr unsigned kIdleTimeoutSeconds = 30;

// The worker loaded it before its job began.
const TWinetLib& Winet()
{
    return *SharedWinetLib();
}

// A numeric header of a response; false when the response has none (not HTTP, no length).
bool QueryNumber(HINTERNET request, DWORD level, DWORD& value)
{
    DWORD length = sizeof value;
    return Winet().HttpQueryInfo(request, level | HTTP_QUERY_FLAG_NUMBER, &value, &length, nullptr) != FALSE;
}

// WinInet's texts are the ANSI code page's, as the package's addresses are.
std::string QueryText(HINTERNET request, DWORD level)
{
    char buffer[256] = {};
    DWORD length = sizeof buffer - 1;
    return Winet().HttpQueryInfo(request, level, buffer, &length, nullptr) ? FromCodePage(std::string(buffer, length))
                                                                           : std::string();
}

// SizeText of a count that may pass what it takes.
std::string SizeTextOf(int64_t bytes)
{
    return SizeText(static_cast<int32_t>(bytes > INT32_MAX ? INT32_MAX : bytes));
}

// A WinInet call that failed with code: the library's text for it, after what was being done
// when there is something to say.
TStatus RaiseWinetError(DWORD code, const std::string& what = std::string())
{
    const std::string cause = Winet().ErrorCause(code);
    return Raise(TErrorKind::OSError, what.empty() ? cause : WithCause(what, cause), code);
}

}  // namespace

TComponentDownload::TComponentDownload(TDownloadHost& host, const TComponentList& components, const TFileProbe& probe)
    : host_(host), components_(components), probe_(probe)
{
}

TComponentDownload::~TComponentDownload()
{
    // The worker waits for nothing that its stop does not end (its network calls are given up
    // on), so a worker still running after the wait is stuck where it cannot be left: its
    // objects cannot go while it may use them.
    if (thread_ && !StopWorker(kWorkerEndWaitMs))
        FatalError("The download did not stop when asked to");
}

bool TComponentDownload::StopWorker(DWORD waitMs)
{
    thread_->Terminate();
    thread_->Resume();
    return thread_->WaitFor(waitMs);
}

TResult<TDownloadEnd> TComponentDownload::PromptForDownload(const std::string& folder)
{
    folder_ = folder;
    end_ = TDownloadEnd::Complete;
    failure_ = TError();
    TLVDialogInfoQX info;
    YB_TRY(InitializeDialogInfo(info));
    INT_PTR modalResult = 0;
    const TStatus shown = ListViewDlgExecute(info, modalResult);
    channel_.Detach();
    YB_TRY(shown);
    // After an abort the worker may still run; what it found out no longer matters then.
    if (aborted_)
        return TDownloadEnd::Aborted;
    if (!failure_.Message.empty())
        ShowErrorBox(nullptr, failure_.Message);
    return end_;
}

TStatus TComponentDownload::InitializeDialogInfo(TLVDialogInfoQX& info)
{
    info.Columns.AddColumn("Component To Download", 220);
    info.Columns.AddColumn("Size", 50);
    info.Columns.AddColumn("Web Location", 250);
    info.AddIcon(LoadIconW(GetModuleHandleW(nullptr), L"ITEM_ICON"));
    TDownloadListing listing;
    YB_TRY(FillDownloadList(listing));
    std::swap(info.Items, listing.Items);
    info.StatusText = listing.StatusText;
    info.Text = ConvertLineBreaks(kDownloadListText);
    info.AcceptCaption = "&Download";
    info.CancelCaption = "&Abort";
    info.OnAccept = [this](TLVDialogInfoQX& dialog) { return OnAcceptDownload(dialog); };
    info.OnCancel = [this](TLVDialogInfoQX& dialog) {
        OnCancelDownload(dialog);
        return TStatus::Success();
    };
    info.OnFinish = [this](TLVDialogInfoQX& dialog) {
        OnFinishDownload(dialog);
        return TStatus::Success();
    };
    info.OnUpdate = [this](TLVDialogInfoQX& dialog) {
        channel_.Apply(dialog);
        return TStatus::Success();
    };
    return TStatus::Success();
}

TStatus TComponentDownload::FillDownloadList(TDownloadListing& listing)
{
    listing.Items.ClearItems();
    int64_t total = 0;
    for (const auto& component : components_) {
        const TResult<bool> needed = component->NeedsSetup(probe_);
        YB_TRY(needed);
        if (!*needed)
            continue;
        TLVItemQX& item = listing.Items.AddItem();
        item.ImageIndex = 0;
        item.Caption = component->Name;
        item.SubItems.Add(SizeText(component->WebSize));
        item.SubItems.Add(component->WebAddress);
        total += component->WebSize;
    }
    listing.StatusText = Format(kDownloadStatusText, SizeTextOf(total).c_str(),
                                DurationText(static_cast<int32_t>(total / kModemBytesPerSecond)).c_str());
    return TStatus::Success();
}

TStatus TComponentDownload::OnAcceptDownload(TLVDialogInfoQX& info)
{
    if (info.State != dsIdle)
        return TStatus::Success();
    EnableWindow(GetDlgItem(info.DialogHandle, IDOK), FALSE);
    info.State = dsStarting;
    SetMainText(info, kDownloadPreparingText);
    channel_.Attach(info.DialogHandle);
    thread_ = std::make_unique<TDownloadThread>([this] { RunWorker(); });
    return thread_->Start(THREAD_PRIORITY_BELOW_NORMAL);
}

void TComponentDownload::OnCancelDownload(TLVDialogInfoQX& info)
{
    HWND cancel = GetDlgItem(info.DialogHandle, IDCANCEL);
    EnableWindow(cancel, FALSE);
    if (thread_)
        thread_->Pause();
    const int answer = ShowMessageBox(info.DialogHandle, kAbortQuestion, "Confirmation",
                                      MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION | MB_SETFOREGROUND);
    if (answer != IDYES) {
        EnableWindow(cancel, TRUE);
        if (thread_)
            thread_->Resume();
        return;
    }
    aborted_ = true;
    info.State = dsTerminating;
    ShowTerminating(info, kTerminatingText);
    if (thread_)
        StopWorker(kAbortWaitMs);
    channel_.Detach();
    EndListViewDlg(info, 7);
}

void TComponentDownload::OnFinishDownload(TLVDialogInfoQX& info)
{
    EndListViewDlg(info, 7);
}

void TComponentDownload::BeginProgress()
{
    channel_.ShowProgressView();
}

void TComponentDownload::RunWorker()
{
    TStatus outcome = thread_->CheckTerminated();
    if (outcome)
        outcome = DownloadComponents();
    // The error belongs to this thread: it reaches the dialog's thread through failure_. A
    // stop by the user says nothing; nothing to download says nothing either.
    const TError error = outcome.Failed() ? TakeError() : TError();
    const bool stopped = error.Is(TErrorKind::DownloadTerminated);
    end_ = outcome ? TDownloadEnd::Complete : stopped ? TDownloadEnd::Aborted : TDownloadEnd::Incomplete;
    if (!stopped)
        failure_ = error;
    if (!aborted_)
        channel_.Finish();
}

TStatus TComponentDownload::DownloadComponents()
{
    const TResult<bool> needed = AnyNeedsSetup(components_, probe_);
    YB_TRY(needed);
    if (!*needed)
        return TStatus::Declined();
    const TInternetHandle session(
        Winet().InternetOpen(kInternetAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session.Get())
        return RaiseWinetError(GetLastError(), "Cannot open an Internet session");
    TInternetCaller caller;
    YB_TRY(caller.Start());
    YB_TRY(thread_->CheckTerminated());
    for (const auto& component : components_) {
        const TResult<bool> componentNeeded = component->NeedsSetup(probe_);
        YB_TRY(componentNeeded);
        if (!*componentNeeded)
            continue;
        YB_TRY(DownloadComponent(caller, session.Get(), *component));
        component->SetupNeeded = false;
        TDownloadListing listing;
        YB_TRY(FillDownloadList(listing));
        channel_.List(std::move(listing));
    }
    return TStatus::Success();
}

TStatus TComponentDownload::DownloadComponent(TInternetCaller& caller, HINTERNET session,
                                              TCompSetupComponent& component)
{
    const std::string name = DownloadFileName(component.Name, component.WebAddress);
    if (name.empty())
        return Raise("The component \"" + component.Name +
                     "\" cannot be downloaded: its name is not a plain file name, so nothing was requested.");
    const std::string target = AppendPath(folder_, name);
    YB_TRY(DownloadFile(caller, session, component.WebAddress, target, component.WebSize,
                        Format(kDownloadingCaption, component.Name.c_str())));
    YB_TRY(thread_->CheckTerminated());
    std::string problem;
    const TStatus installed = host_.InstallComponent(component, target, problem);
    if (installed)
        return TStatus::Success();
    // A storage file that cannot be opened, an INF file that fails: their errors.
    const std::string what =
        "Cannot install the component \"" + component.Name + "\" downloaded from \"" + component.WebAddress + "\"";
    return installed.Failed() ? AddContext(what) : Raise(WithCause(what, problem));
}

TStatus TComponentDownload::Await(TInternetCaller& caller, std::unique_ptr<TInternetCall>& call, const char* silence)
{
    const TCallEnd end = caller.Run(call, *thread_, kIdleTimeoutSeconds * 1000);
    if (end == TCallEnd::Returned)
        return TStatus::Success();
    if (end == TCallEnd::Stopped)
        return Raise(TErrorKind::DownloadTerminated, std::string());
    return Raise(Format("%s for %u seconds", silence, kIdleTimeoutSeconds));
}

// Opens url, following at most kMostRedirections redirections, each to an http or https
// address only; fails, saying why, when there is no answer to read (request then holds
// nothing).
TStatus TComponentDownload::OpenFollowingRedirections(TInternetCaller& caller, HINTERNET session,
                                                      const std::string& url, TInternetHandle& request)
{
    std::string address = url;
    std::string problem;
    for (int redirections = 0;; ++redirections) {
        std::unique_ptr<TInternetCall> call = std::make_unique<TInternetCall>();
        call->Session = session;
        ToCodePage(address, call->Address);
        YB_TRY(Await(caller, call, "the server did not answer"));
        request.Reset(call->Request);
        YB_TRY(thread_->CheckTerminated());
        if (!request.Get())
            return RaiseWinetError(call->Error);
        DWORD status = 0;
        if (!QueryNumber(request.Get(), HTTP_QUERY_STATUS_CODE, status) || status < 300 || status > 399 ||
            status == 304)
            return TStatus::Success();
        if (redirections == kMostRedirections) {
            problem = "the server redirected the request more than " + std::to_string(kMostRedirections) + " times";
            break;
        }
        const std::string location = QueryText(request.Get(), HTTP_QUERY_LOCATION);
        address = RedirectTarget(address, location, problem);
        if (!problem.empty())
            break;
    }
    request.Reset(nullptr);
    return Raise(problem);
}

TStatus TComponentDownload::DownloadFile(TInternetCaller& caller, HINTERNET session, const std::string& url,
                                         const std::string& targetPath, int32_t expectedSize,
                                         const std::string& caption)
{
    const std::string what = "Cannot download \"" + url + "\"";
    if (expectedSize <= 0)
        return Raise(what + ": its size (WebSize) is not given, so nothing was requested.");
    channel_.Progress(caption, std::string(), 0);
    TInternetHandle request(nullptr);
    if (!OpenFollowingRedirections(caller, session, url, request))
        return LastError().Is(TErrorKind::DownloadTerminated) ? TStatus::Failure() : AddContext(what);
    // An error page is no storage file: nothing of it is written.
    DWORD status = 0, contentLength = 0;
    if (QueryNumber(request.Get(), HTTP_QUERY_STATUS_CODE, status) && (status < 200 || status > 299))
        return Raise(WithCause(what, Format("the server answered %u %s", static_cast<unsigned>(status),
                                            QueryText(request.Get(), HTTP_QUERY_STATUS_TEXT).c_str())));
    const bool lengthKnown = QueryNumber(request.Get(), HTTP_QUERY_CONTENT_LENGTH, contentLength);
    // The description gives the size: a server that sends more is not sending that file, and
    // a body that never ends must not fill the disk.
    if (lengthKnown && contentLength > static_cast<DWORD>(expectedSize))
        return Raise(WithCause(what, "the server announces " + std::to_string(contentLength) +
                                         " bytes, more than the " + std::to_string(expectedSize) +
                                         " bytes the component's WebSize gives"));
    const int64_t limit = lengthKnown ? static_cast<int64_t>(contentLength) : expectedSize;
    BeginProgress();

    int64_t done = 0;
    // Why the transfer did not complete; told once the file is closed.
    std::string problem;
    // The file counts as written from the attempt to open it on, however the transfer ends.
    struct TTellWritten {
        TDownloadHost& host;
        const std::string& path;
        ~TTellWritten() { host.StorageFileWritten(path); }
    } tell{host_, targetPath};
    TFileStream file;
    YB_TRY(file.Open(targetPath, TFileMode::Create, TFileShare::Exclusive));
    std::unique_ptr<TInternetCall> call = std::make_unique<TInternetCall>();
    call->Kind = TInternetCall::ReadAvailable;
    call->Request = request.Get();
    for (;;) {
        const TStatus waited = Await(caller, call, "no data arrived");
        if (waited.Failed() && LastError().Is(TErrorKind::DownloadTerminated))
            return waited;
        if (waited.Failed()) {
            problem = TakeError().Message;
            break;
        }
        if (call->Error != 0) {
            problem = Winet().ErrorCause(call->Error);
            break;
        }
        const DWORD got = call->Got;
        if (got == 0)
            break;
        YB_TRY(thread_->CheckTerminated());
        YB_TRY(file.WriteBuffer(call->Block, static_cast<int32_t>(got)));
        YB_TRY(thread_->CheckTerminated());
        done += got;
        if (done > limit) {
            problem = "the server sent more than " + std::to_string(limit) + " bytes, the " +
                      (lengthKnown ? "length it announced" : "component's WebSize");
            break;
        }
        const int percent = static_cast<int>(done * 100 / expectedSize);
        BeginProgress();
        channel_.Progress(caption, Format(kDownloadProgress, percent, SizeTextOf(done).c_str()), percent);
    }
    YB_TRY(file.Close());
    if (problem.empty() && done == 0)
        problem = "the server sent no bytes";
    else if (problem.empty() && lengthKnown && done != contentLength)
        problem = "the connection ended after " + std::to_string(done) + " of " + std::to_string(contentLength) +
                  " bytes";
    if (!problem.empty())
        return Raise(WithCause(what, problem));
    return TStatus::Success();
}
