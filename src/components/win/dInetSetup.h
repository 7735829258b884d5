// The "Internet Setup" list dialog: a resizable dialog with a list view, driven entirely by a
// description the caller fills (columns, rows, texts, button captions, handlers). It starts as
// a list view with an icon and a text and can switch once to a progress view.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Errors.h"
#include "rtl/StringList.h"

class TLVColumnQX {
public:
    std::string Caption;
    int32_t Width = 0;
};

class TLVColumnsQX {
public:
    void AddColumn(const std::string& caption, int32_t width);
    void InsertColumns(HWND listView) const;
    size_t Count() const { return columns_.size(); }

private:
    std::vector<std::unique_ptr<TLVColumnQX>> columns_;
};

class TLVItemQX {
public:
    std::string Caption;
    TStringList SubItems;  // the texts of the second, third, ... column
    int32_t ImageIndex = 0;
};

class TLVItemsQX {
public:
    TLVItemQX& AddItem();
    void ClearItems() { items_.clear(); }
    // Fills the list view with one row per item; each row asks this list for its texts.
    void InsertItems(HWND listView) const;
    TLVItemQX& ItemAt(size_t index) const { return *items_.at(index); }
    size_t Count() const { return items_.size(); }

private:
    std::vector<std::unique_ptr<TLVItemQX>> items_;
};

class TLVDialogInfoQX;
// A handler whose step fails ends the dialog; ListViewDlgExecute then fails with its error.
using TLVDialogHandler = std::function<TStatus(TLVDialogInfoQX&)>;

// The commands of the list dialog besides OK and Cancel: the owner's own, posted to it.
constexpr WPARAM kListDialogFinish = 200;
constexpr WPARAM kListDialogUpdate = 201;

class TLVDialogInfoQX {
public:
    TLVDialogInfoQX();
    ~TLVDialogInfoQX();
    TLVDialogInfoQX(const TLVDialogInfoQX&) = delete;
    TLVDialogInfoQX& operator=(const TLVDialogInfoQX&) = delete;

    // Appends an icon to ImageList; its index.
    int AddIcon(HICON icon);

    TLVDialogHandler OnAccept, OnCancel, OnFinish;
    // Command kListDialogUpdate: the owner applies what other threads have left for the dialog.
    TLVDialogHandler OnUpdate;
    HIMAGELIST ImageList = nullptr;
    HWND DialogHandle = nullptr;
    HWND ParentWindow = nullptr;
    TLVColumnsQX Columns;
    TLVItemsQX Items;
    std::string StatusText;
    std::string Text;
    std::string AcceptCaption;
    std::string CancelCaption;
    uint8_t State = 0;  // the owner's; UpdateProgress keeps the lower text while it is 3
};

// Runs "INET_SETUP_DLG" modally; result is the value the dialog ended with. Fails with the
// error of a handler that failed, and with an OS error when the dialog cannot be shown.
TStatus ListViewDlgExecute(TLVDialogInfoQX& info, INT_PTR& result);
// Ends the running dialog with result.
void EndListViewDlg(TLVDialogInfoQX& info, INT_PTR result);

// Operations on the running dialog, on the dialog's own thread.
void SetMainText(TLVDialogInfoQX& info, const std::string& text);
void UpdateProgress(TLVDialogInfoQX& info, const std::string& upperText, const std::string& lowerText, int percent);
void ShowTerminating(TLVDialogInfoQX& info, const std::string& text);
void RefreshList(TLVDialogInfoQX& info);
void ShowProgressView(TLVDialogInfoQX& info);
