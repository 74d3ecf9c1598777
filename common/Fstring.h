#pragma once

// Small string helpers that the standard library lacks: a suffix test, the
// replacement of a token, zero padding and ASCII lower case.
#include <string>

// True when text ends with suffix (exact comparison); true for an empty suffix.
bool StrEndsWith(const std::string& text, const std::string& suffix);

// text with every occurrence of token (not empty) replaced by value.
std::string StrReplace(const std::string& text, const std::string& token, const std::string& value);

// text with "0" characters added in front up to width; never shortened.
std::string StrPadZero(const std::string& text, std::size_t width);

// A copy with ASCII letters in lower case.
std::string LowerCase(const std::string& text);
