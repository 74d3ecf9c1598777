// The lexical operations the engine is built from: byte classes, numbers,
// tokens, references, arrays and dictionaries walked as such, a key lookup in
// a dictionary and the search for the object header that encloses an offset.
#include "Scanner.h"

#include <algorithm>
#include <string>

#include "../platform/Convert.h"
#include "PdfText.h"

namespace scan {

bool IsWhiteSpace(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

bool IsDelimiter(unsigned char c) {
    switch (c) {
    case '%': case '(': case ')': case '/': case '<':
    case '>': case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

bool Bytes::Matches(int32_t position, const char* literal) {
    for (int32_t i = 0; literal[i]; ++i)
        if (At(position + i) != static_cast<unsigned char>(literal[i])) return false;
    return true;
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
    int32_t p = offset;
    int64_t number = 0, generation = 0;
    SkipWhiteSpace(bytes, p);
    if (!ReadDigits(bytes, p, number) || !TokenEndsAt(bytes, p)) return std::string();
    int32_t gap = p;
    SkipWhiteSpace(bytes, p);
    if (p == gap || !ReadDigits(bytes, p, generation, 5) || generation > 65535) return std::string();
    gap = p;
    SkipWhiteSpace(bytes, p);
    if (p == gap || bytes.At(p) != 'R' || !TokenEndsAt(bytes, p + 1)) return std::string();
    offset = p + 1;
    return conv::IntToStr(number) + " " + conv::IntToStr(generation) + " R";
}

namespace {

// Skips a literal string whose "(" is at offset: nested parentheses count,
// a backslash escapes the next byte.
bool SkipString(Bytes& bytes, int32_t& offset, int32_t limit) {
    int depth = 0;
    for (; offset < limit; ++offset) {
        int c = bytes.At(offset);
        if (c < 0) return false;
        if (c == '\\') {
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
        if (depth == 0) return offset <= limit;
    }
}

std::string ReadComposite(Bytes& bytes, int32_t offset, int32_t maxLength) {
    SkipWhiteSpace(bytes, offset);
    int c = bytes.At(offset);
    if (c != '[' && !(c == '<' && bytes.At(offset + 1) == '<')) return std::string();
    int32_t start = offset;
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
        if (bytes.Matches(offset, ">>")) return -1;
        if (bytes.At(offset) != '/') {
            // A dictionary holds names and values in turn; skip whatever stands here.
            if (!SkipObject(bytes, offset, limit)) return -1;
            continue;
        }
        int32_t name = ++offset;
        while (offset < limit && !TokenEndsAt(bytes, offset)) ++offset;
        if (offset - name == static_cast<int32_t>(key.size()) && bytes.Text(name, offset) == key) return offset;
        if (!SkipObject(bytes, offset, limit)) return -1;  // the value
    }
}

int32_t DictionaryEnd(Bytes& bytes, int32_t dictStart, int32_t limit) {
    if (!bytes.Matches(dictStart, "<<")) return -1;
    int32_t offset = dictStart;
    return SkipObject(bytes, offset, limit) ? offset : -1;
}

bool ReadObjectHeader(Bytes& bytes, int32_t& offset, int64_t& number, int64_t& generation) {
    int32_t p = offset;
    if (!ReadDigits(bytes, p, number) || !IsWhiteSpace(static_cast<unsigned char>(std::max(bytes.At(p), 0))) ||
        bytes.At(p) < 0)
        return false;
    SkipWhiteSpace(bytes, p);
    if (!ReadDigits(bytes, p, generation) || bytes.At(p) < 0 || !IsWhiteSpace(static_cast<unsigned char>(bytes.At(p))))
        return false;
    SkipWhiteSpace(bytes, p);
    if (!bytes.Matches(p, "obj") || !TokenEndsAt(bytes, p + 3)) return false;
    offset = p + 3;
    return true;
}

}  // namespace scan

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Generations are split back from a key by remainder: a larger one would
// come back as a different object.
constexpr int32_t MaxGeneration = 99999;

// FindObjectKey gives up after this many bytes walked backwards...
constexpr int FindObjectKeySteps = 500;
// ...or when the text collected for the header is longer than this.
constexpr std::size_t FindObjectKeyMaxText = 50;

}  // namespace

bool TPdfText::IsWhiteSpace(unsigned char c) { return scan::IsWhiteSpace(c); }

bool TPdfText::IsDelimiter(unsigned char c) { return scan::IsDelimiter(c); }

int32_t TPdfText::ReadNumber(int32_t& offset) {
    int32_t size = Buffer->Size();
    int32_t start = -1;
    for (; offset < size; ++offset) {
        bool digit = IsDigit(Buffer->ByteAt(offset));
        if (start < 0 && digit) start = offset;
        if (start >= 0 && !digit) break;
    }
    // Digits that run to the end of the document end there.
    std::string text = start < 0 ? std::string() : Buffer->Substring(start, offset);
    return conv::StrToInt(text);
}

std::string TPdfText::ReadToken(int32_t& offset) {
    int32_t size = Buffer->Size();
    int32_t start = -1;
    for (; offset < size; ++offset) {
        unsigned char c = static_cast<unsigned char>(Buffer->ByteAt(offset));
        if (start < 0) {
            if (IsWhiteSpace(c)) continue;
            start = offset;  // even a delimiter starts the token (and ends it at once)
        }
        if (IsWhiteSpace(c) || IsDelimiter(c)) break;
    }
    return start < 0 ? std::string() : Buffer->Substring(start, offset);
}

void TPdfText::FindDictNumber(const std::string& key, int32_t& value, int32_t& offset) {
    if (FindDictKey(key, offset, true)) value = ReadNumber(offset);
}

bool TPdfText::FindDictKey(const std::string& key, int32_t& offset, bool trace) {
    int32_t size = Buffer->Size();
    int depth = 1;  // the caller stands on the dictionary's own "<<"
    while (offset < size) {
        char c = Buffer->ByteAt(offset);
        // A byte past the end of the document pairs with nothing.
        char next = offset + 1 < size ? Buffer->PeekByte(offset + 1) : '\0';
        if (c == '<' && next == '<') {
            ++depth;
            offset += 2;
        } else if (c == '>' && next == '>') {
            if (--depth == 0) {
                if (trace) Log("reached dict end @ " + conv::IntToStr(offset));
                return false;
            }
            offset += 2;
        } else if (c == '/') {
            ++offset;
            if (ReadToken(offset) == key) return true;
            // The byte that ended the name is skipped, unless it is a "/"
            // that begins the next name ("/Type /XRef/Size 9").
            if (offset < size && Buffer->PeekByte(offset) != '/') ++offset;
        } else {
            ++offset;
        }
    }
    return false;
}

ObjectKey TPdfText::FindObjectKey(int32_t offset) {
    enum Phase { LookingForObj, AfterObj, Generation, Number };
    int32_t size = Buffer->Size();
    Phase phase = LookingForObj;
    int32_t p = offset;
    int32_t generation = -1;
    std::string collected;  // built backwards: each byte goes in front
    for (int step = 0; step < FindObjectKeySteps; ++step, --p) {
        if (phase == LookingForObj) {
            // The three-byte window only matches where all three bytes exist.
            if (p - 2 >= 0 && p < size && Buffer->PeekByte(p - 2) == 'o' && Buffer->PeekByte(p - 1) == 'b' &&
                Buffer->PeekByte(p) == 'j') {
                p -= 2;
                Log("obj@" + conv::IntToStr(p));
                phase = AfterObj;
            }
            continue;
        }
        char c = Buffer->ByteAt(p);
        if (IsLineEnd(c)) {
            int32_t number = conv::StrToIntDef(conv::Trim(collected), -1);
            Log("Number: " + conv::IntToStr(number) + "#" + conv::IntToStr(generation));
            // Negative values come from signs the lenient conversion accepts;
            // no object has them.
            if (number < 0 || generation < 0 || generation > MaxGeneration) return -1;
            return static_cast<ObjectKey>(number) * 100000 + generation;
        }
        bool white = IsWhiteSpace(static_cast<unsigned char>(c));
        if (phase == AfterObj && !white) {
            collected.clear();
            phase = Generation;
        } else if (phase == Generation && white) {
            generation = conv::StrToIntDef(conv::Trim(collected), -1);
            collected.clear();
            phase = Number;
        }
        collected.insert(collected.begin(), c);
        if (collected.size() > FindObjectKeyMaxText) return -1;
    }
    return -1;
}
