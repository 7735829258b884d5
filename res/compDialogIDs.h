/* Control identifiers of the component setup's dialogs (components.rc). */
#ifndef YB_COMP_DIALOG_IDS_H
#define YB_COMP_DIALOG_IDS_H

/* NEED_DOWNLOAD_DLG */
#define IDC_NEED_TEXT      100
#define IDC_NEED_AUTOMATIC 101
#define IDC_NEED_MANUAL    102
#define IDC_NEED_LOCAL     103
#define IDC_NEED_ICON      150

#endif
