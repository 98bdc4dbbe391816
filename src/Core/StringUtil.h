#pragma once
#include <string>

// The string helpers shared by the text readers and loaders.
void StrTrim(std::string& s);                // strips tab, LF, CR and space at both ends
bool StrIsNumber(const std::string& s);      // every character a digit, '-' or '.'
bool StrIsInteger(const std::string& s);     // every character a digit or '-'
void StrToLower(std::string& s);             // ASCII letters only
void StrToUpper(std::string& s);
