// File names as Windows compares them: two names are one when their UTF-16 units are equal
// after each is put in upper case by the file system's table, which maps one unit to one
// unit (no multi-character forms: ß stays ß, so ß.txt and SS.txt are two names; ÿ is Ÿ, ς and σ
// are both Σ). The reference is the file system's own table (NTFS's $UpCase, written when the
// volume was formatted); this one is generated from Unicode's simple upper-case mapping
// (tools/gen_case_fold_table.py, which tells what it leaves out), so it may differ from a
// volume's table: an older volume's table maps fewer of the letters Unicode added later
// (Cherokee's small letters, Latin Extended-D), and the Georgian Mkhedruli letters, whose
// capitals came in Unicode 11, stay as they are here as in the system's table. A unit mapped
// here and not on the volume makes the packer refuse two names Windows would keep apart; a
// unit mapped on the volume and not here would let a file overwrite another.
#pragma once

#include <string>

// The unit the file system's table puts for unit; a unit without an upper case is itself.
char16_t FileNameUpper(char16_t unit);

// The name with every unit put in upper case: the form in which names that are one file on
// Windows are equal.
std::u16string FileNameKey(std::u16string name);
