#pragma once

// Checked string-to-integer conversions: the only way numbers from a document
// or the registry become integers.
#include <cstdint>
#include <string>

namespace conv {

// Accepts optional surrounding blanks, an optional sign and decimal digits;
// anything else, an empty text or a value outside 32 bits raises
// "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& text);

// Same grammar; returns fallback instead of raising.
int32_t StrToIntDef(const std::string& text, int32_t fallback);

// Removes leading and trailing bytes of value 32 or less.
std::string Trim(const std::string& text);

std::string IntToStr(int64_t value);

}  // namespace conv
