// Reads what the update must continue from: where the last cross-reference
// section starts, its style, and the trailer's Size, Root, Info and ID, all
// lexically from the end of the document. Refuses encrypted documents and
// trailers an update cannot be chained to.
#include "PdfText.h"

#include "../common/Settings.h"
#include "../platform/Convert.h"
#include "../platform/Platform.h"
#include "EngineTexts.h"

namespace {

// "startxref" and its number stand within this many bytes of the end.
constexpr int32_t TailSearchLength = 100;

// An /ID array longer than this is not taken over (it holds two short strings).
constexpr int32_t MaxIdLength = 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits at offset, advancing it; false when there are none or too many.
bool ReadDigits(FileAccess& buffer, int32_t& offset, int32_t& value) {
    int32_t start = offset;
    while (offset < buffer.Size() && IsDigit(buffer.PeekByte(offset))) ++offset;
    if (offset == start || offset - start > 10) return false;
    value = conv::StrToIntDef(buffer.Substring(start, offset), -1);
    return value >= 0;
}

void SkipWhiteSpace(FileAccess& buffer, int32_t& offset) {
    while (offset < buffer.Size() && TPdfText::IsWhiteSpace(static_cast<unsigned char>(buffer.PeekByte(offset))))
        ++offset;
}

// An indirect reference "number generation R" at offset, as its text; empty
// when the bytes there are anything else.
std::string ReadReference(FileAccess& buffer, int32_t offset) {
    int32_t number = 0, generation = 0;
    SkipWhiteSpace(buffer, offset);
    if (!ReadDigits(buffer, offset, number)) return std::string();
    int32_t gap = offset;
    SkipWhiteSpace(buffer, offset);
    if (offset == gap || !ReadDigits(buffer, offset, generation)) return std::string();
    SkipWhiteSpace(buffer, offset);
    if (offset >= buffer.Size() || buffer.PeekByte(offset) != 'R') return std::string();
    ++offset;
    if (offset < buffer.Size()) {
        unsigned char after = static_cast<unsigned char>(buffer.PeekByte(offset));
        if (!TPdfText::IsWhiteSpace(after) && !TPdfText::IsDelimiter(after)) return std::string();
    }
    return conv::IntToStr(number) + " " + conv::IntToStr(generation) + " R";
}

// The array "[...]" at offset, byte for byte; empty when there is none. Strings
// inside may hold brackets.
std::string ReadArray(FileAccess& buffer, int32_t offset) {
    SkipWhiteSpace(buffer, offset);
    int32_t start = offset;
    if (offset >= buffer.Size() || buffer.PeekByte(offset) != '[') return std::string();
    int parentheses = 0;
    bool hex = false;
    for (++offset; offset < buffer.Size() && offset - start < MaxIdLength; ++offset) {
        char c = buffer.PeekByte(offset);
        if (parentheses > 0) {
            if (c == '\\') ++offset;
            else if (c == '(') ++parentheses;
            else if (c == ')') --parentheses;
        } else if (hex) {
            hex = c != '>';
        } else if (c == '(') {
            parentheses = 1;
        } else if (c == '<') {
            hex = true;
        } else if (c == ']') {
            return buffer.Substring(start, offset + 1);
        } else if (c == '[' || c == '/' || c == '>' || c == ')') {
            return std::string();  // not an array of strings
        }
    }
    return std::string();
}

}  // namespace

bool TPdfText::ReadLastTrailer() {
    XrefOffset = 0;
    XrefIsStream = false;
    TrailerSize = 0;
    RootRef.clear();
    InfoRef.clear();
    IdText.clear();
    HasSize = false;
    if (ReplaceMode == ReplaceNone) return true;

    int32_t size = Buffer->Size();
    int32_t p = size - 1;
    while (p > 0 && p > size - TailSearchLength) {
        if (Buffer->ByteAt(p) == 'f') break;
        --p;
    }
    Log("(startxre)f @ " + conv::IntToStr(p));
    XrefOffset = ReadNumber(p);

    int32_t offset = XrefOffset;
    std::string header = ReadToken(offset);
    Log("xref header: '" + header + "'");
    XrefIsStream = header != "xref";
    while (offset < size && Buffer->ByteAt(offset) != '<') ++offset;
    const int32_t dictStart = offset;
    // Nothing after the offset can be a trailer or stream dictionary.
    if (dictStart >= size) return Refuse(engine_texts::NoSectionText);

    int32_t lookup = dictStart;
    int32_t sizeValue = -1;  // numbers read are never negative: -1 means absent
    FindDictNumber("Size", sizeValue, lookup);
    HasSize = sizeValue >= 0;
    if (HasSize) TrailerSize = sizeValue;

    lookup = dictStart;
    int32_t encrypt = -1;
    FindDictNumber("Encrypt", encrypt, lookup);
    if (encrypt != -1) {
        Log("Encrypt obj: " + conv::IntToStr(encrypt));
        return Refuse(engine_texts::EncryptedText);
    }
    // Without Size no object number is known to be free and readers drop the
    // new entries; without Root the new trailer names no catalogue.
    if (!HasSize) return Refuse(engine_texts::NoSizeText);

    int32_t root = -1;
    FindDictNumber("Root", root, offset);
    if (root < 0) return Refuse(engine_texts::NoRootText);
    int32_t generation = ReadNumber(offset);
    std::string token = ReadToken(offset);
    RootRef = conv::IntToStr(root) + " " + conv::IntToStr(generation) + " " + token;

    // The new trailer repeats these, as a trailer must carry the previous
    // one's entries; they are kept only when they read as expected.
    lookup = dictStart;
    if (FindDictKey("Info", lookup, false)) InfoRef = ReadReference(*Buffer, lookup);
    lookup = dictStart;
    if (FindDictKey("ID", lookup, false)) IdText = ReadArray(*Buffer, lookup);
    return true;
}

bool TPdfText::Refuse(const std::string& text) {
    platform::MessageBox(text, settings::AppCaption, platform::MbIconError);
    DestroyBuffer();
    return false;
}
