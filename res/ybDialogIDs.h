/* Control identifiers of the setup dialogs' templates. A package's custom dialogs library
   must keep them: the program fills and reads its controls by these numbers. */
#ifndef YB_DIALOG_IDS_H
#define YB_DIALOG_IDS_H

#define IDC_DLG_TEXT      10  /* prompt, message or license text */
#define IDC_PASSWORD      11  /* password entry */
#define IDC_PASSWORD_ERR  12  /* wrong-password line */
#define IDC_DLG_ICON      13
#define IDC_PROGRESS_BAR  104

#endif
