#include "components/win/CompDownload.h"

#include <memory>
#include <utility>
#include <vector>

#include "compDialogIDs.h"
#include "components/CompSetupStrings.h"
#include "components/win/CompSetup.h"
#include "install/qxUtils.h"
#include "install/win/qxWinUtils.h"
#include "rtl/FileStream.h"
#include "rtl/Paths.h"
#include "rtl/Text.h"
#include "rtl/win/OSError.h"

namespace {

// Bytes asked of each read; every block is written before the next read. WinInet's cost per
// call dominates small reads (4 KB reads run at a tenth of the speed of 64 KB ones).
constexpr DWORD kReadBlockSize = 65536;
const char kAcceptHeader[] = "Accept: */*";
// Redirections followed for one download; a loop ends after them.
constexpr int kMostRedirections = 10;
// The least time between two updates of the progress alone.
constexpr DWORD kProgressIntervalMs = 50;
// How long a confirmed abort waits for the worker before the dialog ends anyway.
constexpr DWORD kAbortWaitMs = 5000;

// The entry points, shared by every loaded instance; the library goes with the last one.
struct TWinetEntryPoints {
    decltype(&::InternetOpenUrlA) OpenUrl = nullptr;
    decltype(&::InternetSetStatusCallback) SetStatusCallback = nullptr;
    decltype(&::InternetReadFile) ReadFile = nullptr;
    decltype(&::InternetCloseHandle) CloseHandle = nullptr;
    decltype(&::InternetOpenA) Open = nullptr;
    decltype(&::HttpQueryInfoA) QueryInfo = nullptr;
};
TWinetEntryPoints Winet;
int WinetInstances = 0;

// The program's one instance, made by the first worker that runs.
std::unique_ptr<TWinetLib> WinetLib;

template <typename F>
bool Resolve(HMODULE library, const char* name, F& target)
{
    target = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return target != nullptr;
}

// Ends the process from the worker: there is no way to download without the library, and
// waiting for the main thread would wait for this very thread.
[[noreturn]] void FailWithoutWinInet()
{
    MessageBeep(0);
    MessageBoxA(nullptr, kNoWinInet, "Fatal Error", MB_OK | MB_SETFOREGROUND);
    ExitProcess(8);
}

// A numeric header of a response; false when the response has none (not HTTP, no length).
bool QueryNumber(HINTERNET request, DWORD level, DWORD& value)
{
    DWORD length = sizeof value;
    return WinetLib->HttpQueryInfo(request, level | HTTP_QUERY_FLAG_NUMBER, &value, &length, nullptr) != FALSE;
}

std::string QueryText(HINTERNET request, DWORD level)
{
    char buffer[256] = {};
    DWORD length = sizeof buffer - 1;
    return WinetLib->HttpQueryInfo(request, level, buffer, &length, nullptr) ? std::string(buffer, length)
                                                                            : std::string();
}

// SizeText of a count that may pass what it takes.
std::string SizeTextOf(int64_t bytes)
{
    return SizeText(static_cast<int32_t>(bytes > INT32_MAX ? INT32_MAX : bytes));
}

}  // namespace

TInternetHandle::~TInternetHandle()
{
    Reset(nullptr);
}

void TInternetHandle::Reset(HINTERNET handle)
{
    if (handle_)
        WinetLib->InternetCloseHandle(handle_);
    handle_ = handle;
}

// ---- the channel between the worker and the dialog

void TDownloadChannel::Attach(HWND dialog)
{
    auto guard = lock_.Lock();
    dialog_ = dialog;
    updatePosted_ = false;
    viewAsked_ = false;
}

void TDownloadChannel::Detach()
{
    auto guard = lock_.Lock();
    dialog_ = nullptr;
}

void TDownloadChannel::PostUpdate(bool progressOnly)
{
    if (!dialog_ || updatePosted_)
        return;
    const DWORD now = GetTickCount();
    if (progressOnly && now - lastPost_ < kProgressIntervalMs)
        return;
    updatePosted_ = PostMessageA(dialog_, WM_COMMAND, kListDialogUpdate, 0) != FALSE;
    lastPost_ = now;
}

void TDownloadChannel::ShowProgressView()
{
    auto guard = lock_.Lock();
    if (std::exchange(viewAsked_, true))
        return;
    viewWanted_ = true;
    PostUpdate();
}

void TDownloadChannel::Progress(const std::string& upper, const std::string& lower, int percent)
{
    auto guard = lock_.Lock();
    upper_ = upper;
    lower_ = lower;
    percent_ = percent;
    progressWanted_ = true;
    PostUpdate(true);
}

void TDownloadChannel::List(TDownloadListing listing)
{
    auto guard = lock_.Lock();
    listing_ = std::move(listing);
    listWanted_ = true;
    PostUpdate();
}

void TDownloadChannel::Finish()
{
    auto guard = lock_.Lock();
    if (dialog_)
        PostMessageA(dialog_, WM_COMMAND, kListDialogFinish, 0);
}

void TDownloadChannel::Apply(TLVDialogInfoQX& info)
{
    bool view, list, progress;
    TDownloadListing listing;
    std::string upper, lower;
    int percent;
    {
        auto guard = lock_.Lock();
        updatePosted_ = false;
        view = std::exchange(viewWanted_, false);
        list = std::exchange(listWanted_, false);
        progress = std::exchange(progressWanted_, false);
        listing = std::move(listing_);
        upper = upper_;
        lower = lower_;
        percent = percent_;
    }
    if (view && info.State != dsDownloading && info.State != dsTerminating) {
        info.State = dsDownloading;
        ::ShowProgressView(info);
        UpdateProgress(info, kPreparingUpper, kConnectingLower, 0);
    }
    if (list) {
        std::swap(info.Items, listing.Items);
        info.StatusText = listing.StatusText;
        RefreshList(info);
    }
    if (progress)
        UpdateProgress(info, upper, lower, percent);
}

// ---- the worker

TDownloadThread::~TDownloadThread()
{
    // The base waits too, but by then this object's part would be gone.
    Terminate();
    Resume();
    WaitFor(INFINITE);
}

TStatus TDownloadThread::CheckTerminated() const
{
    WaitIfPaused();
    if (Terminated())
        return Raise(TErrorKind::DownloadTerminated, std::string());
    return TStatus::Success();
}

void TDownloadThread::Execute()
{
    TCompSetupManager& manager = Manager;
    if (!WinetLib) {
        auto library = std::make_unique<TWinetLib>();
        if (!library->Loaded)
            FailWithoutWinInet();
        WinetLib = std::move(library);
    }
    bool downloaded = false;
    if (CheckTerminated() && manager.DownloadComponents(downloaded)) {
        if (!downloaded)
            manager.Result = srDownloadFailed;
    } else {
        // The error belongs to this thread: its message goes to the dialog's thread through
        // FailureReason, read once this thread has ended. A stop by the user says nothing.
        const TError error = TakeError();
        manager.Result = srCancelled;
        if (!error.Is(TErrorKind::DownloadTerminated))
            manager.FailureReason = error.Message;
    }
    if (!manager.Aborted)
        manager.Channel().Finish();
}

// ---- the library

TWinetLib::TWinetLib() : LibraryHandle(LoadLibraryA("wininet.dll"))
{
    Loaded = LibraryHandle && Resolve(LibraryHandle, "InternetOpenUrlA", Winet.OpenUrl) &&
             Resolve(LibraryHandle, "InternetSetStatusCallback", Winet.SetStatusCallback) &&
             Resolve(LibraryHandle, "InternetReadFile", Winet.ReadFile) &&
             Resolve(LibraryHandle, "InternetCloseHandle", Winet.CloseHandle) &&
             Resolve(LibraryHandle, "InternetOpenA", Winet.Open) &&
             Resolve(LibraryHandle, "HttpQueryInfoA", Winet.QueryInfo) &&
             GetProcAddress(LibraryHandle, "HttpOpenRequestA") && GetProcAddress(LibraryHandle, "HttpSendRequestA") &&
             GetProcAddress(LibraryHandle, "InternetConnectA");
    if (Loaded) {
        ++WinetInstances;
    } else if (LibraryHandle) {
        FreeLibrary(LibraryHandle);
        LibraryHandle = nullptr;
    }
}

TWinetLib::~TWinetLib()
{
    if (Loaded && --WinetInstances == 0)
        FreeLibrary(LibraryHandle);
}

HINTERNET TWinetLib::InternetOpenUrl(HINTERNET session, const char* url, const char* headers, DWORD headersLength,
                                     DWORD flags, DWORD_PTR context) const
{
    return Winet.OpenUrl(session, url, headers, headersLength, flags, context);
}

INTERNET_STATUS_CALLBACK TWinetLib::InternetSetStatusCallback(HINTERNET handle, INTERNET_STATUS_CALLBACK callback) const
{
    return Winet.SetStatusCallback(handle, callback);
}

BOOL TWinetLib::InternetReadFile(HINTERNET handle, void* buffer, DWORD size, DWORD* read) const
{
    return Winet.ReadFile(handle, buffer, size, read);
}

BOOL TWinetLib::InternetCloseHandle(HINTERNET handle) const
{
    return Winet.CloseHandle(handle);
}

HINTERNET TWinetLib::InternetOpen(const char* agent, DWORD accessType, const char* proxy, const char* bypass,
                                  DWORD flags) const
{
    return Winet.Open(agent, accessType, proxy, bypass, flags);
}

BOOL TWinetLib::HttpQueryInfo(HINTERNET request, DWORD level, void* buffer, DWORD* length, DWORD* index) const
{
    return Winet.QueryInfo(request, level, buffer, length, index);
}

std::string TWinetLib::ErrorCause(DWORD code) const
{
    char buffer[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS |
                                      FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                  LibraryHandle, code, 0, buffer, sizeof buffer, nullptr);
    while (length > 0 && (buffer[length - 1] == ' ' || buffer[length - 1] == '\r' || buffer[length - 1] == '\n' ||
                          buffer[length - 1] == '.'))
        --length;
    return length > 0 ? Format("%u: ", static_cast<unsigned>(code)) + std::string(buffer, length) + "."
                      : OSErrorCause(code);
}

void CALLBACK StatusCallback(HINTERNET, DWORD_PTR context, DWORD, void*, DWORD)
{
    reinterpret_cast<TCompSetupManager*>(context)->BeginProgress();
}

// ---- the manager's download

TStatus TCompSetupManager::PromptForDownload()
{
    DialogInfo = std::make_unique<TLVDialogInfoQX>();
    FailureReason.clear();
    YB_TRY(InitializeDialogInfo(*DialogInfo));
    INT_PTR modalResult = 0;
    const TStatus shown = ListViewDlgExecute(*DialogInfo, modalResult);
    channel_.Detach();
    DialogInfo.reset();
    YB_TRY(shown);
    // After an abort the worker may still run; what it found out no longer matters then.
    if (Result != srOk && !Aborted && !FailureReason.empty())
        ShowErrorBox(nullptr, FailureReason);
    return TStatus::Success();
}

TStatus TCompSetupManager::InitializeDialogInfo(TLVDialogInfoQX& info)
{
    info.Columns.AddColumn("Component To Download", 220);
    info.Columns.AddColumn("Size", 50);
    info.Columns.AddColumn("Web Location", 250);
    info.AddIcon(LoadIconA(GetModuleHandleA(nullptr), "ITEM_ICON"));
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

TStatus TCompSetupManager::FillDownloadList(TDownloadListing& listing)
{
    listing.Items.ClearItems();
    int64_t total = 0;
    for (const auto& component : ComponentList) {
        bool needed = false;
        YB_TRY(component->NeedsSetup(Probe, needed));
        if (!needed)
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

TStatus TCompSetupManager::OnAcceptDownload(TLVDialogInfoQX& info)
{
    if (info.State != dsIdle)
        return TStatus::Success();
    EnableWindow(GetDlgItem(info.DialogHandle, IDOK), FALSE);
    info.State = dsStarting;
    SetMainText(info, kDownloadPreparingText);
    channel_.Attach(info.DialogHandle);
    DownloadThread = std::make_unique<TDownloadThread>(*this);
    return DownloadThread->Start(THREAD_PRIORITY_BELOW_NORMAL);
}

void TCompSetupManager::OnCancelDownload(TLVDialogInfoQX& info)
{
    HWND cancel = GetDlgItem(info.DialogHandle, IDCANCEL);
    EnableWindow(cancel, FALSE);
    if (DownloadThread)
        DownloadThread->Pause();
    const int answer = MessageBoxA(info.DialogHandle, kAbortQuestion, "Confirmation",
                                   MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION | MB_SETFOREGROUND);
    if (answer != IDYES) {
        EnableWindow(cancel, TRUE);
        if (DownloadThread)
            DownloadThread->Resume();
        return;
    }
    Aborted = true;
    info.State = dsTerminating;
    ShowTerminating(info, kTerminatingText);
    if (DownloadThread) {
        DownloadThread->Terminate();
        DownloadThread->Resume();
        DownloadThread->WaitFor(kAbortWaitMs);
    }
    channel_.Detach();
    Result = srCancelled;
    EndListViewDlg(info, 7);
}

void TCompSetupManager::OnFinishDownload(TLVDialogInfoQX& info)
{
    EndListViewDlg(info, 7);
}

void TCompSetupManager::BeginProgress()
{
    channel_.ShowProgressView();
}

TStatus TCompSetupManager::DownloadComponents(bool& downloaded)
{
    downloaded = false;
    if (!SetupNeeded)
        return TStatus::Success();
    InternetHandle = WinetLib->InternetOpen(kInternetAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!InternetHandle) {
        SetupNeeded = true;
        FailureReason = WithCause("Cannot open an Internet session", WinetLib->ErrorCause(GetLastError()));
        return TStatus::Success();
    }
    const TInternetHandle session(InternetHandle);
    YB_TRY(DownloadThread->CheckTerminated());
    bool ok = false;
    for (const auto& component : ComponentList) {
        bool needed = false;
        YB_TRY(component->NeedsSetup(Probe, needed));
        if (!needed)
            continue;
        YB_TRY(DownloadComponent(*component, ok));
        if (!ok)
            break;
        component->SetupNeeded = false;
        TDownloadListing listing;
        YB_TRY(FillDownloadList(listing));
        channel_.List(std::move(listing));
    }
    InternetHandle = nullptr;
    SetupNeeded = !ok;
    downloaded = ok;
    return TStatus::Success();
}

TStatus TCompSetupManager::DownloadComponent(TCompSetupComponent& component, bool& downloaded)
{
    downloaded = false;
    const std::string name = DownloadFileName(component.Name, component.WebAddress);
    if (name.empty()) {
        FailureReason = "The component \"" + component.Name +
                        "\" cannot be downloaded: its name is not a plain file name, so nothing was requested.";
        return TStatus::Success();
    }
    const std::string target = AppendPath(DownloadFolder, name);
    int64_t received = 0;
    YB_TRY(DownloadFile(component.WebAddress, target, component.WebSize,
                        Format(kDownloadingCaption, component.Name.c_str()), received));
    const bool ok = received > 0 && Result == srOk;
    YB_TRY(DownloadThread->CheckTerminated());
    if (!ok)
        return TStatus::Success();
    std::string problem;
    bool installed = false;
    if (!InstallComponent(component, target, problem, installed))
        problem = TakeError().Message;  // a storage file that cannot be opened, an INF file that fails
    if (installed) {
        downloaded = true;
        return TStatus::Success();
    }
    FailureReason = WithCause("Cannot install the component \"" + component.Name + "\" downloaded from \"" +
                                  component.WebAddress + "\"",
                              problem);
    return TStatus::Success();
}

// Opens url, following at most kMostRedirections redirections, each to an http or https
// address only; problem says why there is no answer to read (request then holds nothing).
TStatus TCompSetupManager::OpenFollowingRedirections(const std::string& url, TInternetHandle& request,
                                                     std::string& problem)
{
    std::string address = url;
    for (int redirections = 0;; ++redirections) {
        request.Reset(WinetLib->InternetOpenUrl(InternetHandle, address.c_str(), kAcceptHeader,
                                                sizeof kAcceptHeader - 1,
                                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                                    INTERNET_FLAG_NO_AUTO_REDIRECT,
                                                reinterpret_cast<DWORD_PTR>(this)));
        YB_TRY(DownloadThread->CheckTerminated());
        if (!request.Get()) {
            problem = WinetLib->ErrorCause(GetLastError());
            return TStatus::Success();
        }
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
    return TStatus::Success();
}

TStatus TCompSetupManager::DownloadFile(const std::string& url, const std::string& targetPath, int32_t expectedSize,
                                        const std::string& caption, int64_t& received)
{
    received = 0;
    const std::string what = "Cannot download \"" + url + "\"";
    if (expectedSize <= 0) {
        FailureReason = what + ": its size (WebSize) is not given, so nothing was requested.";
        return TStatus::Success();
    }
    channel_.Progress(caption, std::string(), 0);
    TInternetHandle request(nullptr);
    std::string problem;
    YB_TRY(OpenFollowingRedirections(url, request, problem));
    if (!problem.empty()) {
        FailureReason = WithCause(what, problem);
        return TStatus::Success();
    }
    // An error page is no storage file: nothing of it is written.
    DWORD status = 0, contentLength = 0;
    if (QueryNumber(request.Get(), HTTP_QUERY_STATUS_CODE, status) && (status < 200 || status > 299)) {
        FailureReason = WithCause(what, Format("the server answered %u %s", static_cast<unsigned>(status),
                                               QueryText(request.Get(), HTTP_QUERY_STATUS_TEXT).c_str()));
        return TStatus::Success();
    }
    const bool lengthKnown = QueryNumber(request.Get(), HTTP_QUERY_CONTENT_LENGTH, contentLength);
    // The description gives the size: a server that sends more is not sending that file, and
    // a body that never ends must not fill the disk.
    if (lengthKnown && contentLength > static_cast<DWORD>(expectedSize)) {
        FailureReason = WithCause(what, "the server announces " + std::to_string(contentLength) +
                                            " bytes, more than the " + std::to_string(expectedSize) +
                                            " bytes the component's WebSize gives");
        return TStatus::Success();
    }
    const int64_t limit = lengthKnown ? static_cast<int64_t>(contentLength) : expectedSize;
    WinetLib->InternetSetStatusCallback(request.Get(), StatusCallback);

    int64_t done = 0;
    bool complete = true;
    // The file counts as written from the attempt to open it on, however the transfer ends.
    struct TTellDownloaded {
        TCompSetupManager& manager;
        const std::string& path;
        ~TTellDownloaded()
        {
            if (manager.OnFileDownloaded)
                manager.OnFileDownloaded(path);
        }
    } tell{*this, targetPath};
    TFileStream file;
    YB_TRY(file.Open(targetPath, TFileMode::Create, TFileShare::Exclusive));
    std::vector<char> block(kReadBlockSize);
    char* buffer = block.data();
    for (;;) {
        DWORD got = 0;
        if (!WinetLib->InternetReadFile(request.Get(), buffer, kReadBlockSize, &got)) {
            FailureReason = WithCause(what, WinetLib->ErrorCause(GetLastError()));
            complete = false;
            break;
        }
        if (got == 0)
            break;
        YB_TRY(DownloadThread->CheckTerminated());
        if (!file.WriteBuffer(buffer, static_cast<int32_t>(got))) {
            Result = srWriteFailed;
            FailureReason = TakeError().Message;
            complete = false;
            break;
        }
        YB_TRY(DownloadThread->CheckTerminated());
        done += got;
        if (done > limit) {
            FailureReason = WithCause(what, "the server sent more than " + std::to_string(limit) + " bytes, the " +
                                                (lengthKnown ? "length it announced" : "component's WebSize"));
            complete = false;
            break;
        }
        const int percent = static_cast<int>(done * 100 / expectedSize);
        BeginProgress();
        channel_.Progress(caption, Format(kDownloadProgress, percent, SizeTextOf(done).c_str()), percent);
    }
    YB_TRY(file.Close());
    if (complete && done == 0) {
        FailureReason = WithCause(what, "the server sent no bytes");
        complete = false;
    } else if (complete && lengthKnown && done != contentLength) {
        FailureReason = WithCause(what, "the connection ended after " + std::to_string(done) + " of " +
                                            std::to_string(contentLength) + " bytes");
        complete = false;
    }
    received = complete ? done : 0;
    return TStatus::Success();
}
