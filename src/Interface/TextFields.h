#pragma once
#include <string>
#include <vector>

#include "Core/PTokenizer.h"

namespace InterfaceText {

// The field at index, or the empty text past the end.
const std::string& Field(const std::vector<std::string>& fields, size_t index);
// The leading number of a field as C's atof and atoi read it: 0 for an empty or non-numeric field.
float ToFloat(const std::string& text);
int ToInt(const std::string& text);
// Whether the whole field is a decimal integer.
bool IsInteger(const std::string& text);

} // namespace InterfaceText
