// The string helpers: plain loops over bytes, ASCII only, so that no locale
// changes a result.
#include "common/Fstring.h"

// Tests, replaces, pads and lowercases text byte by byte; results are returned as new values, and
// the arguments stay unchanged.
bool StrEndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string StrReplace(const std::string& text, const std::string& token, const std::string& value) {
    std::string result;
    std::size_t position = 0;
    while (position < text.size()) {
        // An empty token would match without moving position and loop forever. Inserted values are
        // not searched again, so a path that contains "%1" stays whole.
        if (!token.empty() && text.compare(position, token.size(), token) == 0) {
            result += value;
            position += token.size();
        } else {
            result += text[position++];
        }
    }
    return result;
}

std::string StrPadZero(const std::string& text, std::size_t width) {
    // The subtraction runs only when text is shorter, as it would wrap otherwise; "7" with width 3
    // gives "007".
    return text.size() >= width ? text : std::string(width - text.size(), '0') + text;
}

std::string LowerCase(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}
