// INI texts with the value the system's profile reader gives for one key: the native tests
// check the program's reader against the value, the Windows tests also against
// GetPrivateProfileStringA itself.
#pragma once

#include <string>
#include <vector>

// One lookup: the text to read, the section and key to ask for, and the answer. The asked names
// may differ from the text in letter case or outer blanks.
struct TProfileCase {
    const char* what;
    // A std::string rather than a pointer, because some cases join their text from pieces and the
    // case has to own the result.
    std::string text;
    const char* section;
    const char* key;
    // A buffer of 2048 characters leaves room for 2047 and the closing null. With the empty
    // fallback, a missing key and an empty value look the same here.
    std::string value;  // with an empty fallback and a 2048-character buffer
};

// Inline, so that several test sources can include the header. The first match decides even when
// it has nothing to give: asking for B where the first [Comp] holds only A gives "", although a
// later [comp] has B=3. In the same way a bare "File1" line hides the "File1=later" below it.
// Blanks around a value go before its quotes are looked at, so blanks inside a pair of quotes
// survive.
inline std::vector<TProfileCase> ProfileCases()
{
    // Longer than the buffer, to show the order of unquoting and cutting: the quoted case expects
    // 2047 letters v, not a quote followed by 2046, so the opening quote takes up no room in the
    // result.
    const std::string long3000(3000, 'v');
    return {
        {"plain", "[Comp]\r\nFile1=a.dll\r\n", "Comp", "File1", "a.dll"},
        {"letter case of section and key", "[cOmP]\r\nfILE1=a.dll\r\n", "Comp", "FILE1", "a.dll"},
        {"blanks around the equals sign", "[Comp]\r\n  File1 \t=  a b.dll  \r\n", "Comp", "File1", "a b.dll"},
        {"blanks inside the header", "[ Comp ]\r\nFile1=x\r\n", "Comp", "File1", "x"},
        {"blanks around the header", "  [Comp]  \r\nFile1=x\r\n", "Comp", "File1", "x"},
        {"repeated key: the first counts", "[Comp]\r\nKey=first\r\nKEY=second\r\n", "Comp", "Key", "first"},
        {"repeated section: the first counts", "[Comp]\r\nA=1\r\n[Other]\r\nB=2\r\n[comp]\r\nB=3\r\n", "Comp", "B", ""},
        {"repeated section: its own keys", "[Comp]\r\nA=1\r\n[comp]\r\nA=3\r\n", "Comp", "A", "1"},
        {"double quotes go", "[Comp]\r\nKey=\"quoted value\"\r\n", "Comp", "Key", "quoted value"},
        {"single quotes go", "[Comp]\r\nKey='quoted'\r\n", "Comp", "Key", "quoted"},
        {"quotes that do not pair stay", "[Comp]\r\nKey=\"open\r\n", "Comp", "Key", "\"open"},
        {"mixed quotes stay", "[Comp]\r\nKey=\"mixed'\r\n", "Comp", "Key", "\"mixed'"},
        {"blanks inside quotes stay", "[Comp]\r\nKey=\" padded \"\r\n", "Comp", "Key", " padded "},
        {"two quotes give nothing", "[Comp]\r\nKey=\"\"\r\n", "Comp", "Key", ""},
        {"a lone quote stays", "[Comp]\r\nKey=\"\r\n", "Comp", "Key", "\""},
        {"comment lines are no keys", "[Comp]\r\n;File1=commented\r\nFile2=b\r\n", "Comp", "File1", ""},
        {"semicolon in a value stays", "[Comp]\r\nKey=a ; b\r\n", "Comp", "Key", "a ; b"},
        {"a line without equals has no value", "[Comp]\r\nFile1\r\nFile1=later\r\n", "Comp", "File1", ""},
        {"a second equals sign belongs to the value", "[Comp]\r\nKey=a=b\r\n", "Comp", "Key", "a=b"},
        {"an empty value", "[Comp]\r\nKey=\r\n", "Comp", "Key", ""},
        {"3000 characters are cut to 2047", "[Comp]\r\nKey=" + long3000 + "\r\n", "Comp", "Key",
         std::string(2047, 'v')},
        {"a cut quoted value keeps its opening quote's place", "[Comp]\r\nKey=\"" + long3000 + "\"\r\n", "Comp", "Key",
         std::string(2047, 'v')},
        {"hexadecimal text as it stands", "[Comp]\r\nWebSize=0x400\r\n", "Comp", "WebSize", "0x400"},
        {"a number with letters as it stands", "[Comp]\r\nFileCount=12abc\r\n", "Comp", "FileCount", "12abc"},
        {"missing section", "[Other]\r\nKey=x\r\n", "Comp", "Key", ""},
        {"missing key", "[Comp]\r\nOther=x\r\n", "Comp", "Key", ""},
        {"keys before any section belong to none", "Key=x\r\n[Comp]\r\n", "Comp", "Key", ""},
        {"line feeds only", "[Comp]\nA=1\nKey=lf\n", "Comp", "Key", "lf"},
        {"no line break at the end", "[Comp]\r\nKey=end", "Comp", "Key", "end"},
        {"a header without its bracket is a key", "[Comp]\r\n[Broken\r\nKey=still here\r\n", "Comp", "Key",
         "still here"},
        {"text after the bracket", "[Comp] trailing\r\nKey=x\r\n", "Comp", "Key", "x"},
        {"last bracket ends the name", "[Co]mp]\r\nKey=x\r\n", "Co]mp", "Key", "x"},
        {"tab before the value", "[Comp]\r\nKey=\tvalue\r\n", "Comp", "Key", "value"},
        {"dotted key names", "[Comp]\r\nOnDone.Command=<WindowsDir>\\run.exe\r\n", "Comp", "onDONE.command",
         "<WindowsDir>\\run.exe"},
        {"blank section name asked with blanks", "[Comp]\r\nKey=x\r\n", "  Comp ", "Key", "x"},
    };
}
