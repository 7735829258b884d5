// Running a dialog in a test whose handlers are not meant to fail.
#pragma once

#include <gtest/gtest.h>

#include "dialogs/win/ybDialogObj.h"
#include "rtl/Errors.h"

// ShowModal's answer (Accepted); a failure of the dialog fails the test.
inline bool ModalAnswer(TDialogObj& dialog)
{
    const TStatus shown = dialog.ShowModal();
    if (shown.Failed())
        ADD_FAILURE() << "the dialog failed: " << TakeError().Message;
    return static_cast<bool>(shown);
}
