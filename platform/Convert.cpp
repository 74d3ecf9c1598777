// The checked conversions, parsed by hand (no locale, no errno), and
// FormatMessageText of Exception.h, which builds the message they raise.
#include "platform/Convert.h"

#include "platform/Exception.h"

std::string FormatMessageText(const std::string& pattern, const std::string& arg) {
    // Only the first "%s" is replaced; one inside arg stays as text.
    std::string::size_type at = pattern.find("%s");
    if (at == std::string::npos) return pattern;
    return pattern.substr(0, at) + arg + pattern.substr(at + 2);
}

namespace conv {

namespace {

bool Parse(const std::string& text, int32_t& out) {
    std::string t = Trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    // Blank text and a lone sign end here; "- 5" fails below, at the blank after its sign.
    if (i >= t.size()) return false;
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // The limit is one above INT32_MAX so that "-2147483648" gets through. Checking after each
        // digit keeps value from overflowing, however long the text.
        if (value > 2147483648LL) return false;
    }
    if (negative) value = -value;
    // Without a minus, 2147483648 passes the loop and is refused here.
    if (value > INT32_MAX || value < INT32_MIN) return false;
    // out is written only on success.
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

int32_t StrToInt(const std::string& text) {
    int32_t value = 0;
    if (!Parse(text, value))
        throw Exception(FormatMessageText("'%s' is not a valid integer value", text));
    return value;
}

int32_t StrToIntDef(const std::string& text, int32_t fallback) {
    int32_t value = 0;
    // A number out of range gives the fallback too, not the nearest limit.
    return Parse(text, value) ? value : fallback;
}

std::string Trim(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    // For text of blanks alone b has reached e, which gives an empty string.
    return text.substr(b, e - b);
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

}  // namespace conv
