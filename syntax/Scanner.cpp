// The lexical operations the engine is built from: numbers, tokens,
// references, arrays and dictionaries walked as such, a literal search and a
// key lookup in a dictionary.
#include "syntax/Scanner.h"

#include <algorithm>
#include <string>

#include "platform/Convert.h"

namespace scan {

// Walks PDF syntax byte by byte without building objects: the scanners take an offset, move it
// over what they recognise and report failure as false, -1 or an empty string. Bytes answers -1
// outside the document, which the loops use as their end mark. SkipWhiteSpace, ReadDigits and
// TokenEndsAt are the steps the larger readers are put together from. ReadComposite and
// DictionaryEnd rely on SkipObject to find the closing bracket, FindKey to step over values. A
// limit parameter is an absolute offset, not a length.
bool Bytes::Matches(int32_t position, const char* literal) {
    // At's -1 differs from every unsigned char, so a literal running past the end of the document
    // simply does not match. The cast keeps bytes above 127 comparable.
    for (int32_t i = 0; literal[i]; ++i)
        if (At(position + i) != static_cast<unsigned char>(literal[i])) return false;
    return true;
}

int32_t Find(ByteSource& file, int32_t from, int32_t to, std::string_view literal) {
    const int32_t n = static_cast<int32_t>(literal.size());
    Bytes bytes(file);
    while (from >= 0 && from + n <= to) {
        int32_t length = 0;
        const char* run = file.Run(from, length);
        // The run may reach past to, so it is cut there; a hit inside it then needs no further
        // check.
        const int32_t end = std::min(from + length, to);
        // string_view's search skips ahead with memchr for the first byte:
        // several times faster here than a Boyer-Moore-Horspool search.
        std::string_view text(run, static_cast<std::size_t>(end - from));
        std::size_t at = text.find(literal);
        if (at != std::string_view::npos) return from + static_cast<int32_t>(at);
        // A match may straddle the end of the run.
        for (int32_t p = std::max(from, end - n + 1); p < end && p + n <= to; ++p)
            if (bytes.Matches(p, std::string(literal).c_str())) return p;
        // Starts before end are all ruled out by now. With a 9-byte literal and end at 100, the
        // search covered starts up to 91 and the loop above 92 to 99.
        from = end;
    }
    return -1;
}

void SkipWhiteSpace(Bytes& bytes, int32_t& offset, bool comments) {
    for (;;) {
        int c = bytes.At(offset);
        if (c < 0) return;
        if (IsWhiteSpace(static_cast<unsigned char>(c))) {
            ++offset;
        } else if (comments && c == '%') {
            while ((c = bytes.At(offset)) >= 0 && c != '\r' && c != '\n') ++offset;
        } else {
            return;
        }
    }
}

bool ReadDigits(Bytes& bytes, int32_t& offset, int64_t& value, int maxDigits) {
    int32_t start = offset;
    int64_t v = 0;
    while (IsDigit(bytes.At(offset))) {
        // Too many digits fail as a whole rather than yielding a prefix: with the default of 10,
        // an eleventh digit puts offset back and leaves value untouched. Ten digits can exceed 32
        // bits, hence the int64_t.
        if (offset - start >= maxDigits) {
            offset = start;
            return false;
        }
        v = v * 10 + (bytes.At(offset) - '0');
        ++offset;
    }
    if (offset == start) return false;
    value = v;
    return true;
}

bool TokenEndsAt(Bytes& bytes, int32_t offset) {
    int c = bytes.At(offset);
    // The end must be tested before the casts, which would turn -1 into 255, a regular byte.
    return c < 0 || IsWhiteSpace(static_cast<unsigned char>(c)) || IsDelimiter(static_cast<unsigned char>(c));
}

namespace {

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool NameIs(Bytes& bytes, int32_t& offset, int32_t limit, const char* literal) {
    // The caller's offset moves to the end of the name whatever the answer, so a walk can go on
    // after a mismatch.
    const int32_t start = ++offset;  // after the "/"
    bool escaped = false;
    while (offset < limit && !TokenEndsAt(bytes, offset)) {
        escaped = escaped || bytes.At(offset) == '#';
        ++offset;
    }
    const int32_t n = static_cast<int32_t>(std::char_traits<char>::length(literal));
    if (!escaped) {
        if (offset - start != n) return false;
        for (int32_t i = 0; i < n; ++i)
            if (bytes.At(start + i) != static_cast<unsigned char>(literal[i])) return false;
        return true;
    }
    // A "#" without two hex digits after it stands for itself.
    std::string name;
    for (int32_t p = start; p < offset; ++p) {
        int c = bytes.At(p);
        // Both digits must lie inside the name. In "Im#61ge" the digits 6 and 1 give 6 * 16 + 1 =
        // 97, an "a", so the name equals "Image"; in "Im#6" the "#" is kept as it is.
        int high = c == '#' && p + 1 < offset ? HexValue(bytes.At(p + 1)) : -1;
        int low = high >= 0 && p + 2 < offset ? HexValue(bytes.At(p + 2)) : -1;
        if (low >= 0) {
            c = high * 16 + low;
            p += 2;
        }
        name += static_cast<char>(c);
        if (static_cast<int32_t>(name.size()) > n) return false;
    }
    return name == literal;
}

std::string ReadReference(Bytes& bytes, int32_t& offset) {
    // Works on a copy, so that a failure at any part leaves the caller's offset alone.
    int32_t p = offset;
    int64_t number = 0, generation = 0;
    SkipWhiteSpace(bytes, p);
    if (!ReadDigits(bytes, p, number) || !TokenEndsAt(bytes, p)) return std::string();
    int32_t gap = p;
    SkipWhiteSpace(bytes, p);
    // p == gap means no white space separated the parts. Comments are not skipped here, so one
    // between the parts also makes the reference fail.
    if (p == gap || !ReadDigits(bytes, p, generation, 5) || generation > 65535) return std::string();
    gap = p;
    SkipWhiteSpace(bytes, p);
    // The token must end after the "R", otherwise "5 0 RG" would pass as a reference.
    if (p == gap || bytes.At(p) != 'R' || !TokenEndsAt(bytes, p + 1)) return std::string();
    offset = p + 1;
    return conv::IntToStr(number) + " " + conv::IntToStr(generation) + " R";
}

namespace {

// Skips a literal string whose "(" is at offset: nested parentheses count,
// a backslash escapes the next byte.
bool SkipString(Bytes& bytes, int32_t& offset, int32_t limit) {
    // The opening parenthesis itself raises this to 1, so "(a(b)c)" goes 1, 2, 1, 0 and ends at
    // the last byte.
    int depth = 0;
    for (; offset < limit; ++offset) {
        int c = bytes.At(offset);
        if (c < 0) return false;
        if (c == '\\') {
            // Together with the loop's own step this passes two bytes, so an escaped parenthesis
            // leaves depth alone.
            ++offset;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            ++offset;
            return true;
        }
    }
    return false;
}

}  // namespace

// Skips one token, or one whole bracketed group. A reference such as "5 0 R" is three tokens and
// takes three calls. On false, offset stays where the walk stopped, so callers must not use it as
// an end.
bool SkipObject(Bytes& bytes, int32_t& offset, int32_t limit) {
    // Nesting of arrays and dictionaries is counted; everything inside is
    // skipped token by token, so that strings and comments hide their bytes.
    int depth = 0;
    for (;;) {
        SkipWhiteSpace(bytes, offset, true);
        if (offset >= limit) return false;
        int c = bytes.At(offset);
        if (c < 0) return false;
        if (c == '(') {
            if (!SkipString(bytes, offset, limit)) return false;
        } else if (c == '<' && bytes.At(offset + 1) == '<') {
            offset += 2;
            ++depth;
            // An opening bracket completes nothing, so it goes round again instead of reaching the
            // depth test at the bottom.
            continue;
        } else if (c == '<') {
            while (offset < limit && (c = bytes.At(offset)) >= 0 && c != '>') ++offset;
            if (offset >= limit || c < 0) return false;
            ++offset;
        } else if (c == '[') {
            ++offset;
            ++depth;
            continue;
        } else if ((c == '>' && bytes.At(offset + 1) == '>') || c == ']') {
            if (depth == 0) return false;  // a closing bracket where an object belongs
            offset += c == ']' ? 1 : 2;
            --depth;
        } else if (c == '/') {
            ++offset;
            while (offset < limit && !TokenEndsAt(bytes, offset)) ++offset;
        } else if (IsDelimiter(static_cast<unsigned char>(c))) {
            ++offset;  // ")", ">", "{", "}": one byte on its own
        } else {
            while (offset < limit && !TokenEndsAt(bytes, offset)) ++offset;
        }
        // Only ">>" can overshoot: with limit 100 and the pair at 99, offset becomes 101 and the
        // object counts as cut off.
        if (depth == 0) return offset <= limit;
    }
}

std::string ReadComposite(Bytes& bytes, int32_t offset, int32_t maxLength) {
    SkipWhiteSpace(bytes, offset);
    int c = bytes.At(offset);
    if (c != '[' && !(c == '<' && bytes.At(offset + 1) == '<')) return std::string();
    int32_t start = offset;
    // The sum is taken in 64 bits because start + maxLength may not fit in 32. The length counts
    // from the bracket, not from the white space before it.
    int32_t limit = static_cast<int32_t>(std::min<int64_t>(bytes.Size(), static_cast<int64_t>(start) + maxLength));
    if (!SkipObject(bytes, offset, limit)) return std::string();
    return bytes.Text(start, offset);
}

int32_t FindKey(Bytes& bytes, int32_t dictStart, const std::string& key, int32_t limit) {
    if (!bytes.Matches(dictStart, "<<")) return -1;
    int32_t offset = dictStart + 2;
    for (;;) {
        SkipWhiteSpace(bytes, offset, true);
        if (offset >= limit || bytes.At(offset) < 0) return -1;
        // Nested dictionaries are skipped whole, so a ">>" met here closes the one being searched.
        if (bytes.Matches(offset, ">>")) return -1;
        // This also takes up the rest of a reference: for "/Length 5 0 R/Filter" the value skip
        // below passes "5", and two rounds through here pass "0" and "R".
        if (bytes.At(offset) != '/') {
            // A dictionary holds names and values in turn; skip whatever stands here.
            if (!SkipObject(bytes, offset, limit)) return -1;
            continue;
        }
        int32_t name = ++offset;
        while (offset < limit && !TokenEndsAt(bytes, offset)) ++offset;
        // The lengths are compared first to spare a Substring for names that cannot match. The
        // spelling must be the same, as "#" escapes are not decoded here, and the first of
        // duplicate keys wins.
        if (offset - name == static_cast<int32_t>(key.size()) && bytes.Text(name, offset) == key) return offset;
        // Skipping the value keeps a name in value position, such as "/Page" in "/Type/Page", from
        // being taken for a key.
        if (!SkipObject(bytes, offset, limit)) return -1;  // the value
    }
}

int32_t DictionaryEnd(Bytes& bytes, int32_t dictStart, int32_t limit) {
    if (!bytes.Matches(dictStart, "<<")) return -1;
    int32_t offset = dictStart;
    return SkipObject(bytes, offset, limit) ? offset : -1;
}

bool ReadObjectHeader(Bytes& bytes, int32_t& offset, int64_t& number, int64_t& generation) {
    // No white space is skipped first: offset must stand on the number's first digit. On failure
    // offset is unchanged, but number and generation may already have been written.
    int32_t p = offset;
    // std::max turns the end of the document into byte 0, which counts as white space, so the
    // separate test for a negative byte is what rejects it.
    if (!ReadDigits(bytes, p, number) || !IsWhiteSpace(static_cast<unsigned char>(std::max(bytes.At(p), 0))) ||
        bytes.At(p) < 0)
        return false;
    SkipWhiteSpace(bytes, p);
    if (!ReadDigits(bytes, p, generation) || bytes.At(p) < 0 || !IsWhiteSpace(static_cast<unsigned char>(bytes.At(p))))
        return false;
    SkipWhiteSpace(bytes, p);
    // "obj<<" is accepted because a delimiter ends the token, while "object" is not.
    if (!bytes.Matches(p, "obj") || !TokenEndsAt(bytes, p + 3)) return false;
    offset = p + 3;
    return true;
}

}  // namespace scan
