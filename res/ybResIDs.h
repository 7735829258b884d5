/* Resource identifiers shared by the program's resource scripts and its code. */
#ifndef YB_RES_IDS_H
#define YB_RES_IDS_H

#define YB_VERSION_MAJOR 1
#define YB_VERSION_MINOR 0
#define YB_VERSION_PATCH 0
#define YB_VERSION_TEXT "1.0.0"

/* The list of switches (SWITCHES_DLG): the usage line, each switch beside its text, one row
   after another, and the line on the exit code. */
#define IDC_USAGE_LINE   200
#define IDC_USAGE_SWITCH 201 /* 201 to 206 */
#define IDC_USAGE_TEXT   211 /* 211 to 216 */
#define IDC_USAGE_EXIT   220
#define YB_USAGE_ROWS    6

#endif
