// The run object's scanning primitives, byte by byte through Buffer: reading
// a number, a token, a dictionary's number by key and the object header
// before an offset. The engine's own steps read through the lexer (Scanner.h);
// these stay for the tests and the fuzzers, which hold them to a reference.
#include "run/PdfText.h"

#include "platform/Convert.h"
#include "syntax/Scanner.h"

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

void TPdfText::WalkHeaders(std::vector<ObjectHeader> headers) {
    ObjectWalk walk(*Buffer, ReplaceMode == ReplaceNone, OnLog);
    Found = walk.Walk(std::move(headers));
}
