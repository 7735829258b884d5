/*
 * Checks the texts that install/qxUninstInt.h builds for removing a product: the command lines,
 * plain and silent, and the registry entries made from a list of keys and a list of key=value
 * lines.
 */
#include <gtest/gtest.h>

#include "install/qxUninstInt.h"

namespace {

TEST(InfUninstallRecords, CommandsHoldTwoBlanksBetweenPartsAndOneAtTheEnd)
{
    EXPECT_EQ(UninstallCommandText("C:\\Common\\qxUninst.exe", "C:\\App\\App.del"),
              "C:\\Common\\qxUninst.exe  C:\\App\\App.del ");
    EXPECT_EQ(SilentUninstallCommandText("C:\\Common\\qxUninst.exe", "C:\\App\\App.del"),
              "C:\\Common\\qxUninst.exe  /silent C:\\App\\App.del ");
    // A path holding a blank comes quoted and one without stays bare, while the two blanks and the
    // closing one are the same.
    EXPECT_EQ(UninstallCommandText("C:\\Common Files\\qxUninst.exe", "C:\\My App\\My App.del"),
              "\"C:\\Common Files\\qxUninst.exe\"  \"C:\\My App\\My App.del\" ");
    EXPECT_EQ(SilentUninstallCommandText("C:\\Common Files\\qxUninst.exe", "C:\\My App\\My App.del"),
              "\"C:\\Common Files\\qxUninst.exe\"  /silent \"C:\\My App\\My App.del\" ");
}

TEST(InfUninstallRecords, RegistryEntriesListKeysThenValuesWithTheFirstValueNameOfAKey)
{
    TStringList keys, values;
    keys.Add("HKEY_CURRENT_USER\\Software\\New\\Key");
    keys.Add("HKEY_CURRENT_USER\\Software\\New");
    values.Add("HKEY_CURRENT_USER\\Software\\Firm=First");
    values.Add("HKEY_LOCAL_MACHINE\\Software\\Other=");
    // This key equals the first value's key but for case, so its entry keeps its own spelling and
    // yet carries First, not Second.
    values.Add("hkey_current_user\\software\\firm=Second");
    const std::vector<TIniEntry> expected = {
        {"HKEY_CURRENT_USER\\Software\\New\\Key", "*"},
        {"HKEY_CURRENT_USER\\Software\\New", "*"},
        {"HKEY_CURRENT_USER\\Software\\Firm", "First"},
        {"HKEY_LOCAL_MACHINE\\Software\\Other", ""},
        {"hkey_current_user\\software\\firm", "First"},
    };
    EXPECT_EQ(RegistrySectionEntries(keys, values), expected);
    EXPECT_TRUE(RegistrySectionEntries(TStringList(), TStringList()).empty());
}

}  // namespace
