// Choosing a folder through the shell's folder browser.
#pragma once

#include <windows.h>

#include <string>

// The program's settings for one browser, handed to its callback.
struct TBrowseDlgInit {
    HWND Owner = nullptr;        // owner and centring reference; none centres on the screen
    std::string WindowCaption;   // empty keeps the shell's caption
    std::string Title;           // text above the folder tree
    std::string OkText;          // the shell's buttons keep their own texts
    std::string CancelText;
};

// True when the user chose a file-system folder: path then holds it, without a trailing
// backslash unless it is a drive root. False when the user cancelled; path is unchanged.
bool BrowseForFolder(HWND owner, const std::string& caption, const std::string& title, const std::string& okText,
                     const std::string& cancelText, std::string& path);

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM parameter, LPARAM data);
