#pragma once
#include <string>

// The string helpers shared by the text readers and loaders.
void StrTrim(std::string& s);                // strips tab, LF, CR and space at both ends
bool StrIsNumber(const std::string& s);      // every character a digit, '-' or '.'
bool StrIsInteger(const std::string& s);     // every character a digit or '-'
void StrToLower(std::string& s);             // ASCII letters only
void StrToUpper(std::string& s);
// The words of s as a reader sees them: blanks (what shows as a space in the game's code page,
// Windows-1252: space, tab, LF, VT, FF, CR and the no-break space 0xA0) at either end dropped, and
// each run of them between words made one space.
std::string StrFoldBlanks(const std::string& s);
// A name that, appended to a folder, names something inside it: not empty, no ".." part, no
// leading separator and no ':' (a drive).
bool StrIsNameInsideFolder(const std::string& name);
