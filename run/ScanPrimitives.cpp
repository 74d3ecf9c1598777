// The run object's scanning primitives, byte by byte through Buffer: a number,
// a token, a dictionary's number by key and the object header before an
// offset, read with the lexer's byte classes and runs. The engine's steps read
// the document through the lexer directly; these keep the run object's own
// reading for the tests and fuzzers that hold it to a reference model.
#include "run/PdfText.h"

#include "platform/Convert.h"
#include "syntax/Lexer.h"

namespace {

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// FindObjectKey gives up after this many bytes walked backwards...
constexpr int FindObjectKeySteps = 500;
// ...or when the text collected for the header is longer than this.
constexpr std::size_t FindObjectKeyMaxText = 50;

}  // namespace

bool TPdfText::IsWhiteSpace(unsigned char c) { return syntax::IsWhiteSpace(c); }

bool TPdfText::IsDelimiter(unsigned char c) { return syntax::IsDelimiter(c); }

int32_t TPdfText::ReadNumber(int32_t& offset) {
    if (offset < 0) Buffer->ByteAt(offset);  // raises "IndexOutOfBounds"
    syntax::DocumentBytes bytes(*Buffer);
    while (offset < bytes.Size() && !syntax::IsDigit(bytes.At(offset))) ++offset;
    const int32_t start = offset;
    while (syntax::IsDigit(bytes.At(offset))) ++offset;
    // Digits that run to the end of the document end there.
    return conv::StrToInt(bytes.Text(start, offset));
}

std::string TPdfText::ReadToken(int32_t& offset) {
    if (offset < 0) Buffer->ByteAt(offset);  // raises "IndexOutOfBounds"
    syntax::DocumentBytes bytes(*Buffer);
    syntax::SkipWhiteSpace(bytes, offset);
    // A delimiter first ends the token at once, and stays where it is.
    const int32_t start = offset;
    offset = syntax::RegularEnd(bytes, offset, bytes.Size());
    return bytes.Text(start, offset);
}

void TPdfText::FindDictNumber(const std::string& key, int32_t& value, int32_t& offset) {
    if (FindDictKey(key, offset, true)) value = ReadNumber(offset);
}

bool TPdfText::FindDictKey(const std::string& key, int32_t& offset, bool trace) {
    if (offset < 0) Buffer->ByteAt(offset);  // raises "IndexOutOfBounds"
    syntax::DocumentBytes bytes(*Buffer);
    const int32_t size = bytes.Size();
    int depth = 1;  // the caller stands on the dictionary's own "<<"
    while (offset < size) {
        const int c = bytes.At(offset);
        // A byte past the end of the document pairs with nothing.
        const int next = bytes.At(offset + 1);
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
            if (offset < size && bytes.At(offset) != '/') ++offset;
        } else {
            ++offset;
        }
    }
    return false;
}

ObjectKey TPdfText::FindObjectKey(int32_t offset) {
    enum Phase { LookingForObj, AfterObj, Generation, Number };
    syntax::DocumentBytes bytes(*Buffer);
    Phase phase = LookingForObj;
    int32_t p = offset;
    int32_t generation = -1;
    std::string collected;  // built backwards: each byte goes in front
    for (int step = 0; step < FindObjectKeySteps; ++step, --p) {
        if (phase == LookingForObj) {
            // The three-byte window only matches where all three bytes exist.
            if (bytes.Matches(p - 2, "obj")) {
                p -= 2;
                Log("obj@" + conv::IntToStr(p));
                phase = AfterObj;
            }
            continue;
        }
        const char c = Buffer->ByteAt(p);  // raises "IndexOutOfBounds" before the start
        if (IsLineEnd(c)) {
            const int32_t number = conv::StrToIntDef(conv::Trim(collected), -1);
            Log("Number: " + conv::IntToStr(number) + "#" + conv::IntToStr(generation));
            // Negative values come from signs the lenient conversion accepts;
            // no object has them.
            if (number < 0 || generation < 0 || generation > object_key::MaxGeneration) return -1;
            return object_key::Make(number, generation);
        }
        const bool white = syntax::IsWhiteSpace(static_cast<unsigned char>(c));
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
