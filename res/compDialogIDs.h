/* Control identifiers of the component setup's dialogs (components.rc). */
#ifndef YB_COMP_DIALOG_IDS_H
#define YB_COMP_DIALOG_IDS_H

/* NEED_DOWNLOAD_DLG */
#define IDC_NEED_TEXT      100
#define IDC_NEED_AUTOMATIC 101
#define IDC_NEED_MANUAL    102
#define IDC_NEED_LOCAL     103
#define IDC_NEED_ICON      150

/* INET_SETUP_DLG; buttons 1 and 2 are IDOK and IDCANCEL */
#define IDC_INET_ICON          100
#define IDC_INET_LIST          101
#define IDC_INET_STATUS        102
#define IDC_INET_TEXT          103
#define IDC_INET_PROGRESS      104
#define IDC_INET_UPPER         105
#define IDC_INET_LOWER         106
#define IDC_INET_ANIMATION     150

#endif
