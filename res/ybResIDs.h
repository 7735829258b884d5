/* Resource identifiers shared by the program's resource scripts and its code. */
#ifndef YB_RES_IDS_H
#define YB_RES_IDS_H

#define YB_VERSION_MAJOR 1
#define YB_VERSION_MINOR 0
#define YB_VERSION_PATCH 0
#define YB_VERSION_TEXT "1.0.0"

#endif
