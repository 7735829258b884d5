// The channel between the download worker and its dialog: what the worker leaves arrives
// as one posted update, the dialog takes the latest of it, and after Detach the worker
// reaches no window at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "components/win/CompDownloadChannel.h"

namespace {

class CompDownloadChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        info.DialogHandle = window;
    }
    void TearDown() override { DestroyWindow(window); }

    // The commands posted to the window so far.
    std::vector<WPARAM> Posted()
    {
        std::vector<WPARAM> commands;
        MSG message;
        while (PeekMessageA(&message, window, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            commands.push_back(message.wParam);
        return commands;
    }
    static TDownloadListing Listing(int rows, const std::string& status)
    {
        TDownloadListing listing;
        for (int i = 0; i < rows; ++i)
            listing.Items.AddItem().Caption = "row " + std::to_string(i);
        listing.StatusText = status;
        return listing;
    }

    HWND window = nullptr;
    TLVDialogInfoQX info;
    TDownloadChannel channel;
};

TEST_F(CompDownloadChannel, ManyUpdatesPostOneCommandAndTheDialogTakesTheLatest)
{
    channel.Attach(window);
    channel.ShowProgressView();
    for (int i = 0; i < 100; ++i)
        channel.Progress("upper", "lower", i);
    channel.List(Listing(3, "first"));
    channel.List(Listing(2, "second"));
    EXPECT_EQ(Posted(), std::vector<WPARAM>{kListDialogUpdate});

    info.State = dsStarting;
    channel.Apply(info);
    EXPECT_EQ(info.State, dsDownloading);
    EXPECT_EQ(info.Items.Count(), 2u);
    EXPECT_EQ(info.StatusText, "second");

    // Taken: the next change posts again; the view is asked for once per download.
    channel.ShowProgressView();
    EXPECT_TRUE(Posted().empty());
    channel.List(Listing(1, "third"));
    EXPECT_EQ(Posted(), std::vector<WPARAM>{kListDialogUpdate});
    channel.Apply(info);
    EXPECT_EQ(info.Items.Count(), 1u);
    channel.Apply(info);
    EXPECT_EQ(info.Items.Count(), 1u) << "a list taken once stays";
}

TEST_F(CompDownloadChannel, AConfirmedAbortKeepsItsStateAgainstALateWorker)
{
    channel.Attach(window);
    info.State = dsTerminating;
    channel.ShowProgressView();
    channel.Apply(info);
    EXPECT_EQ(info.State, dsTerminating);
}

TEST_F(CompDownloadChannel, AfterDetachTheWorkerReachesNoWindow)
{
    channel.Attach(window);
    channel.Finish();
    EXPECT_EQ(Posted(), std::vector<WPARAM>{kListDialogFinish});

    channel.Detach();
    channel.ShowProgressView();
    channel.Progress("upper", "lower", 5);
    channel.List(Listing(1, "late"));
    channel.Finish();
    EXPECT_TRUE(Posted().empty());
}

}  // namespace
