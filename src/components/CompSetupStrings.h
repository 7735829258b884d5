// The texts of the component setup. In them the two characters \n are a line break, made
// one by ConvertLineBreaks just before a text is shown or logged.
#pragma once

#include <string>

#include "components/CompSetup.h"

// The prompt of the choice dialog and of the silent-mode log entry; %s: the product name.
extern const char* const kNeedComponentsPrompt;
// %s: the path where a chosen folder lacks a component's storage file.
extern const char* const kCouldNotFindFile;
// %s, %s: the component's name and its storage file.
extern const char* const kComponentCorrupted;
// %s: the file that could not be written (line breaks already in place).
extern const char* const kCannotWriteComponentFile;
extern const char* const kSelectComponentFolder;
// %s: the page's file name.
extern const char* const kInstructionsQuestion;
extern const char* const kInstructionsFileName;

// The download instructions page: the product's name and one row for each component whose
// SetupNeeded flag is set, in list order; sizeText gives the size column.
std::string InstructionsPageText(const std::string& productName, const TComponentList& components,
                                 const std::function<std::string(int32_t)>& sizeText);
