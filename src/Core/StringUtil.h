#pragma once
#include <string>

// The string helpers shared by the text readers and loaders.
void StrTrim(std::string& s);                // strips tab, LF, CR and space at both ends
bool StrIsNumber(const std::string& s);      // every character a digit, '-' or '.'
bool StrIsInteger(const std::string& s);     // every character a digit or '-'
void StrToLower(std::string& s);             // ASCII letters only
void StrToUpper(std::string& s);
// A name that, appended to a folder, names something inside it: not empty, no ".." part, no
// leading separator and no ':' (a drive).
bool StrIsNameInsideFolder(const std::string& name);
