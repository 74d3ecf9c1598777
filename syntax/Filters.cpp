// The filters a page's content or a cross-reference or object stream may be
// stored with. Image filters (DCT, JPX, CCITT, JBIG2) are never decoded:
// nothing here reads a picture's data.
#include "syntax/Filters.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "syntax/Flate.h"
#include "syntax/Lexer.h"

namespace syntax {

// Five digits from "!" (0) to "u" (84) make one base-85 number, which is four bytes: "9jqo^" has
// the digits 24, 73, 80, 78 and 61, the number 0x4D616E20, and so "Man ". The result is built
// apart, and data changes only on success.
bool Ascii85Decode(std::string& data) {
    std::string out;
    uint32_t group = 0;
    int count = 0;
    // The high byte goes out first, so a shortened last group keeps its leading bytes.
    auto flush = [&](int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(group >> (24 - 8 * i));
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (IsWhiteSpace(static_cast<unsigned char>(c))) continue;
        if (c == '~') break;  // "~>" ends the data
        // "z" is short for four zero bytes, but only between groups. Inside a group it falls
        // through to the range check below, which refuses it as beyond "u".
        if (c == 'z' && count == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') return false;
        // Computed in 64 bits so that an overflow shows: "uuuuu" would be 4437053124, more than
        // four bytes hold.
        const uint64_t next = static_cast<uint64_t>(group) * 85 + static_cast<uint64_t>(c - '!');
        if (next > 0xFFFFFFFFu) return false;
        group = static_cast<uint32_t>(next);
        if (++count == 5) {
            flush(4);
            group = 0;
            count = 0;
        }
    }
    // One digit alone holds less than a byte, so it cannot end the data.
    if (count == 1) return false;
    if (count > 1) {
        // The missing digits count as the highest, "u".
        for (int i = count; i < 5; ++i) group = group * 85 + 84;
        // A last group of n digits stands for n - 1 bytes: "5l" (20 and 75) is filled up to
        // 1090685999, whose top byte is 65, "A".
        flush(count - 1);
    }
    data.swap(out);
    return true;
}

// Codes are read high bit first, and each code after the first since a Clear also defines a new
// one: the previous string and the current string's first byte. The codes 256, 65, 66, 258, 257
// give "A", "B" (which defines 258 as "AB") and "AB". On false, data is as it was.
bool LzwDecode(std::string& data, bool earlyChange, std::size_t maxOutput) {
    constexpr int Clear = 256, End = 257;
    // Each code's string is its prefix's string and one byte.
    std::vector<int> prefix(4096, -1);
    std::vector<unsigned char> last(4096), first(4096);
    std::vector<uint16_t> length(4096, 1);
    for (int i = 0; i < 256; ++i) last[i] = first[i] = static_cast<unsigned char>(i);
    std::string out;
    int next = 258, width = 9, previous = -1;
    // Fewer than width bits are left over when a byte is added, so at most 19 are in use. Older
    // bits are shifted out or masked off.
    uint32_t buffer = 0;
    int bits = 0;
    std::string entry;
    for (const char byte : data) {
        buffer = (buffer << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        while (bits >= width) {
            const int code = static_cast<int>((buffer >> (bits - width)) & ((1u << width) - 1));
            bits -= width;
            if (code == Clear) {
                next = 258;
                width = 9;
                previous = -1;
                continue;
            }
            if (code == End) {
                data.swap(out);
                return true;
            }
            // The encoder can be at most one code ahead of this table, and that code builds on a
            // previous string, which the first code after a Clear does not have.
            if (code > next || (code == next && previous < 0)) return false;
            // The string of code; for the code not yet defined, the previous
            // string and its own first byte.
            const int known = code < next ? code : previous;
            entry.resize(length[known]);
            // The prefixes lead from the last byte back to the first, so entry is filled from its
            // end. The walk stops at a single byte, whose prefix is -1.
            for (int c = known, i = length[known]; c >= 0; c = prefix[c]) entry[--i] = static_cast<char>(last[c]);
            // With "A" as the previous string and 258 not yet defined, the code 258 means "AA",
            // and the lines below then define it as just that.
            if (code == next) entry += entry[0];
            if (out.size() + entry.size() > maxOutput) return false;
            out += entry;
            // Once all 4096 codes are taken the table stands still, and codes stay 12 bits wide
            // until a Clear.
            if (previous >= 0 && next < 4096) {
                prefix[next] = previous;
                last[next] = static_cast<unsigned char>(entry[0]);
                first[next] = first[previous];
                length[next] = static_cast<uint16_t>(length[previous] + 1);
                ++next;
            }
            previous = code;
            // The width must grow at the same code as in the encoder, or every later code is cut
            // wrongly. With the early change, codes become 10 bits wide when next is 511, without
            // it at 512.
            const int limit = next + (earlyChange ? 1 : 0);
            if (limit >= 512 && width == 9) width = 10;
            if (limit >= 1024 && width == 10) width = 11;
            if (limit >= 2048 && width == 11) width = 12;
        }
    }
    // Data without its end code: what was decoded, as readers accept it.
    data.swap(out);
    return true;
}

// A length byte n below 128 copies the n + 1 bytes after it, one above 128 repeats the next byte
// 257 - n times, so 254 and "x" give "xxx", and 128 ends the data. Data that breaks off gives what
// was decoded up to there and true.
bool RunLengthDecode(std::string& data, std::size_t maxOutput) {
    std::string out;
    for (std::size_t i = 0; i < data.size();) {
        const int n = static_cast<unsigned char>(data[i++]);
        if (n == 128) break;
        if (n < 128) {
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n) + 1, data.size() - i);
            out.append(data, i, count);
            i += count;
        } else {
            if (i >= data.size()) break;
            out.append(static_cast<std::size_t>(257 - n), data[i++]);
        }
        if (out.size() > maxOutput) return false;
    }
    data.swap(out);
    return true;
}

namespace {

// What a filter's /DecodeParms dictionary says (its entries), with
// fallbacks for what it leaves out; numbers beyond any image's are capped.
int Parameter(const Entries& parameters, const char* key, int fallback) {
    const std::string* v = Find(parameters, key);
    if (!v) return fallback;
    // Clamped before the cast, as converting a double that int cannot hold is undefined. A value
    // that is no number counts as 0, not as the fallback.
    const double value = std::clamp(NumberValue(*v), -double(1 << 24), double(1 << 24));
    return static_cast<int>(value);
}

bool UndoPredictor(std::string& data, const Entries& p) {
    return flate::UndoPredictor(data, Parameter(p, "Predictor", 1), Parameter(p, "Colors", 1),
                                Parameter(p, "BitsPerComponent", 8), Parameter(p, "Columns", 1));
}

}  // namespace

// The filters run in the order listed, each on the result of the one before. After false, data may
// hold the result of an earlier filter or a part of one.
bool DecodeStream(const Entries& dictionary, std::string& data, std::size_t maxOutput) {
    const std::string* filter = Find(dictionary, "Filter");
    if (!filter) return true;
    // ArrayItems makes a single name and an array of names look alike; filter i goes with
    // parameter item i.
    const std::vector<std::string> filters = ArrayItems(*filter);
    const std::string* parms = Find(dictionary, "DecodeParms");
    const std::vector<std::string> parameters = parms ? ArrayItems(*parms) : std::vector<std::string>();
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const std::string& f = filters[i];
        Entries p;
        // A "null" item or a list too short leaves p empty, and then the fallbacks apply.
        if (i < parameters.size()) ReadDictionary(parameters[i], p);
        if (f == "/ASCIIHexDecode" || f == "/AHx") {
            std::string out;
            if (!DecodeHex(data, out, HexMode::Strict)) return false;
            data.swap(out);
        } else if (f == "/ASCII85Decode" || f == "/A85") {
            if (!Ascii85Decode(data)) return false;
        } else if (f == "/FlateDecode" || f == "/Fl") {
            std::string raw;
            // Inflate clears its output before it reads, so input and output must be two strings.
            raw.swap(data);
            if (!flate::Inflate(raw.data(), raw.size(), maxOutput, data) || !UndoPredictor(data, p)) return false;
        } else if (f == "/LZWDecode" || f == "/LZW") {
            if (!LzwDecode(data, Parameter(p, "EarlyChange", 1) != 0, maxOutput) || !UndoPredictor(data, p))
                return false;
        } else if (f == "/RunLengthDecode" || f == "/RL") {
            if (!RunLengthDecode(data, maxOutput)) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace syntax
