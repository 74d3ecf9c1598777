// The lexer's operations that need no template: numbers and names decoded,
// strings and hex strings decoded, the document-wide readers of references,
// dictionaries and object headers, a literal search, and the content
// stream's token walk with its inline images.
#include "syntax/Lexer.h"

#include <algorithm>
#include <charconv>

#include "platform/Convert.h"

namespace syntax {

// from_chars knows no leading "+", so that is taken off first. It ignores the locale, stops at the
// first character that does not fit ("12abc" gives 12) and leaves v at 0 when there is no number
// or it is out of range.
double NumberValue(std::string_view text) {
    double v = 0;
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// "/A#20B" gives "A B". The slash may be missing.
std::string DecodeName(std::string_view token) {
    if (!token.empty() && token[0] == '/') token.remove_prefix(1);
    std::string name;
    name.reserve(token.size());
    for (std::size_t i = 0; i < token.size(); ++i) {
        // A "#" without two hex digits after it stands for itself.
        if (token[i] == '#' && i + 2 < token.size() + 0 && HexValue(token[i + 1]) >= 0 && HexValue(token[i + 2]) >= 0) {
            name += static_cast<char>(HexValue(token[i + 1]) * 16 + HexValue(token[i + 2]));
            // Together with the loop's own step this passes "#" and both digits, so a decoded "#"
            // does not start another escape.
            i += 2;
        } else {
            name += token[i];
        }
    }
    return name;
}

// True once the ")" that belongs to the opening "(" is met; what follows it is ignored. If the
// token ends before that, the result is false and bytes holds a part.
bool DecodeLiteralString(std::string_view token, std::string& bytes) {
    bytes.clear();
    std::size_t at = 1;  // after the "("
    int nesting = 0;
    while (at < token.size()) {
        char c = token[at++];
        if (c == '(') {
            ++nesting;
        } else if (c == ')') {
            // At nesting 0 this closes the string. Otherwise it closes an inner pair and is kept
            // as a byte: "(a(b)c)" gives "a(b)c".
            if (nesting-- == 0) return true;
        } else if (c == '\r') {
            // An end of line stands for a line feed, whichever it was.
            if (at < token.size() && token[at] == '\n') ++at;
            c = '\n';
        } else if (c == '\\') {
            if (at >= token.size()) return false;
            const char e = token[at++];
            switch (e) {
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case '\r':
                if (at < token.size() && token[at] == '\n') ++at;
                // A backslash at the end of a line joins it to the next. continue skips the append
                // below, so the line end leaves no byte, and CR LF counts as one.
                continue;
            case '\n':
                continue;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    // At most three octal digits belong to the escape: "\101" is "A", while
                    // "\0053" is the byte 5 and then "3".
                    for (int i = 0; i < 2 && at < token.size() && token[at] >= '0' && token[at] <= '7'; ++i)
                        value = value * 8 + (token[at++] - '0');
                    // Three digits reach 511, more than a byte holds; the high bit is dropped, so
                    // "\777" gives 255.
                    c = static_cast<char>(value & 0xFF);
                } else {
                    // Other characters stand for themselves without the backslash. "\(" and "\)"
                    // come here and so do not touch nesting.
                    c = e;
                }
            }
        }
        bytes += c;
    }
    return false;
}

// high holds the first digit of a pair, or -1 between pairs. The text ends at ">" or, without one,
// at its own end, and both give true.
bool DecodeHex(std::string_view text, std::string& bytes, HexMode mode) {
    bytes.clear();
    int high = -1;
    for (const char c : text) {
        if (c == '>') break;
        const int v = HexValue(c);
        if (v < 0) {
            // Strict mode lets just white space stand between digits; otherwise any character that
            // is no digit is passed over.
            if (mode == HexMode::Strict && !IsWhiteSpace(static_cast<unsigned char>(c))) return false;
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            bytes += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    // An odd last digit is completed with 0: "ABC" gives the bytes AB and C0.
    if (high >= 0) bytes += static_cast<char>(high * 16);
    return true;
}

bool DecodeHexString(std::string_view token, std::string& bytes, HexMode mode) {
    if (!token.empty() && token[0] == '<') token.remove_prefix(1);
    return DecodeHex(token, bytes, mode);
}

// Works on a copy of offset, which moves behind the "R" only on success. The text comes back with
// single spaces however the file parts the numbers, so equal references compare equal as strings.
// Empty means no reference.
std::string ReadReference(DocumentBytes& bytes, int32_t& offset) {
    int32_t p = offset;
    int64_t number = 0, generation = 0;
    SkipWhiteSpace(bytes, p);
    if (!ReadDigits(bytes, p, number) || !TokenEndsAt(bytes, p)) return std::string();
    int32_t gap = p;
    SkipWhiteSpace(bytes, p);
    // If p has not moved since the number's end, no white space parts the two numbers, and this is
    // no reference.
    if (p == gap || !ReadDigits(bytes, p, generation, 5) || generation > 65535) return std::string();
    gap = p;
    SkipWhiteSpace(bytes, p);
    if (p == gap || bytes.At(p) != 'R' || !TokenEndsAt(bytes, p + 1)) return std::string();
    offset = p + 1;
    return conv::IntToStr(number) + " " + conv::IntToStr(generation) + " R";
}

// Empty when the value is no array or dictionary, or does not close within maxLength bytes of its
// start.
std::string ReadComposite(DocumentBytes& bytes, int32_t offset, int32_t maxLength) {
    SkipWhiteSpace(bytes, offset);
    const int c = bytes.At(offset);
    if (c != '[' && !(c == '<' && bytes.At(offset + 1) == '<')) return std::string();
    const int32_t start = offset;
    // Added in 64 bits, since start + maxLength may go beyond int32_t. The file's size then brings
    // the limit back into range.
    const int32_t limit =
        static_cast<int32_t>(std::min<int64_t>(bytes.Size(), static_cast<int64_t>(start) + maxLength));
    if (!SkipObject(bytes, offset, limit)) return std::string();
    return bytes.Text(start, offset);
}

// Returns the offset right after the key's name, with the value still to be read, or -1. Values
// are skipped whole, so a key inside one does not count: for B, "<</A <</B 1>> /B 2>>" gives the
// outer one.
int32_t FindKey(DocumentBytes& bytes, int32_t dictStart, const std::string& key, int32_t limit) {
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
        const int32_t name = ++offset;
        offset = RegularEnd(bytes, offset, limit);
        // The lengths must agree as well, or "W" would match the start of "/Width". The name is
        // compared as written, with "#" escapes not decoded.
        if (offset - name == static_cast<int32_t>(key.size()) && bytes.Matches(name, key.c_str())) return offset;
        // Skipping the value also keeps a name used as one from being taken for a key, as "/Page"
        // in "/Type /Page".
        if (!SkipObject(bytes, offset, limit)) return -1;  // the value
    }
}

// The result is the offset after the closing ">>", or -1 when there is no dictionary at dictStart
// or it does not close before limit.
int32_t DictionaryEnd(DocumentBytes& bytes, int32_t dictStart, int32_t limit) {
    if (!bytes.Matches(dictStart, "<<")) return -1;
    int32_t offset = dictStart;
    return SkipObject(bytes, offset, limit) ? offset : -1;
}

namespace {

// Finds the end and the key in one walk, where FindKey and DictionaryEnd would need two.
int32_t DictionaryEndAndKey(DocumentBytes& bytes, int32_t dictStart, int32_t limit, const char* key, int32_t& keyEnd) {
    // SkipObject's walk, taking turns among the dictionary's own items as
    // FindKey does: a name where a key belongs is a key and the next item its
    // value; anything else there is passed over.
    keyEnd = -1;
    if (!bytes.Matches(dictStart, "<<")) return -1;
    const std::size_t keyLength = std::char_traits<char>::length(key);
    // Keys and values take turns: in "<</A /B /C 1>>", A is a key, B its value, C a key again and
    // 1 its value.
    bool keyNext = true;
    auto onItem = [&](const Token& token, int32_t end) {
        if (keyNext && token.kind == Token::Name) {
            // The token's length less its slash is the name's length. The test on keyEnd lets the
            // first of several equal keys win, as in FindKey.
            if (keyEnd < 0 && token.to - token.from - 1 == keyLength &&
                bytes.Matches(static_cast<int64_t>(token.from) + 1, key))
                keyEnd = end;
            keyNext = false;
        } else {
            keyNext = true;
        }
    };
    int32_t at = dictStart;
    return SkipObject(bytes, at, limit, onItem) ? at : -1;
}

}  // namespace

int32_t DictionaryEnd(DocumentBytes& bytes, int32_t dictStart, int32_t limit, const char* key, int32_t& keyEnd) {
    const int32_t end = DictionaryEndAndKey(bytes, dictStart, limit, key, keyEnd);
    // The walk may have met the key before it failed. Resetting keyEnd means that a caller does
    // not get a key from a dictionary without an end.
    if (end < 0) keyEnd = -1;
    return end;
}

int32_t DictionaryAt(DocumentBytes& bytes, int32_t offset) {
    SkipWhiteSpace(bytes, offset, true);
    return bytes.Matches(offset, "<<") ? offset : -1;
}

// Gives -1 when the key is missing or its value does not start with a whole number without a sign.
int64_t NumberAfterKey(DocumentBytes& bytes, int32_t dictStart, const char* key, int32_t limit) {
    int32_t at = FindKey(bytes, dictStart, key, limit);
    if (at < 0) return -1;
    SkipWhiteSpace(bytes, at, true);
    int64_t value = -1;
    if (!ReadDigits(bytes, at, value, 12) || !TokenEndsAt(bytes, at)) return -1;
    return value;
}

bool ReadObjectHeader(DocumentBytes& bytes, int32_t& offset, int64_t& number, int64_t& generation) {
    int32_t p = offset;
    // At gives a negative value where there is no byte. That must be tested before the cast, which
    // would turn it into an ordinary byte value.
    if (!ReadDigits(bytes, p, number) || bytes.At(p) < 0 || !IsWhiteSpace(static_cast<unsigned char>(bytes.At(p))))
        return false;
    SkipWhiteSpace(bytes, p);
    if (!ReadDigits(bytes, p, generation) || bytes.At(p) < 0 || !IsWhiteSpace(static_cast<unsigned char>(bytes.At(p))))
        return false;
    SkipWhiteSpace(bytes, p);
    if (!bytes.Matches(p, "obj") || !TokenEndsAt(bytes, p + 3)) return false;
    // offset moves just on success, to right behind "obj". number and generation may have been
    // written even when the result is false.
    offset = p + 3;
    return true;
}

// Gives the lowest offset at which literal lies wholly between from and to, or -1. The file is
// searched one run at a time, so it need not be in memory as a whole.
int32_t Find(ByteSource& file, int32_t from, int32_t to, std::string_view literal) {
    const int32_t n = static_cast<int32_t>(literal.size());
    DocumentBytes bytes(file);
    // Matches takes a C string, and a string_view need not end in a zero byte, hence the copy.
    const std::string text(literal);
    while (from >= 0 && from + n <= to) {
        int32_t length = 0;
        const char* run = file.Run(from, length);
        const int32_t end = std::min(from + length, to);
        // string_view's search skips ahead with memchr for the first byte:
        // several times faster here than a Boyer-Moore-Horspool search.
        const std::string_view bytesOfRun(run, static_cast<std::size_t>(end - from));
        // This finds matches that lie wholly within the run. The last n - 1 offsets are left to
        // the loop below, which compares through DocumentBytes: for 9 characters and a run that
        // ends at 100, the offsets 92 to 99.
        const std::size_t at = bytesOfRun.find(literal);
        if (at != std::string_view::npos) return from + static_cast<int32_t>(at);
        // A match may straddle the end of the run.
        for (int32_t p = std::max(from, end - n + 1); p < end && p + n <= to; ++p)
            if (bytes.Matches(p, text.c_str())) return p;
        from = end;
    }
    return -1;
}

namespace {

// The number of a number token, -1 for anything else.
int64_t WholeNumber(std::string_view text) {
    // Twelve digits at most keep v below 10^12, far inside int64_t.
    if (text.empty() || text.size() > 12) return -1;
    int64_t v = 0;
    for (const char c : text) {
        if (!IsDigit(c)) return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The components of an inline image's colour space name, -1 when unknown.
int64_t Components(std::string_view name) {
    // An indexed image stores one index for each sample, whatever colours its table holds.
    if (name == "/G" || name == "/DeviceGray" || name == "/I" || name == "/Indexed") return 1;
    if (name == "/RGB" || name == "/DeviceRGB") return 3;
    if (name == "/CMYK" || name == "/DeviceCMYK") return 4;
    return -1;
}

}  // namespace

// Called for each token between "BI" and "ID". A key waits in k.key until the next token, its
// value, arrives: "/W" sets Width, then "8" sets width to 8 and k.key back to None. InlineImageEnd
// later works out the data's length from what was noted.
void Lexer::NoteInlineKey(const Token& token) {
    InlineKeys& k = inline_;
    const std::string_view text = Text(token);
    // An array value (a colour space, filters): its first name tells.
    if (k.inArray) {
        // Only the first name counts: in "[/Indexed /DeviceRGB 1 <...>]" it gives 1 component, and
        // clearing the flag keeps /DeviceRGB from making it 3.
        if (k.arrayColorSpace && token.kind == Token::Name) {
            k.components = Components(text);
            k.arrayColorSpace = false;
        }
        if (token.kind == Token::ArrayClose) k.inArray = false;
        return;
    }
    if (k.key == InlineKey::None) {
        // What is no name cannot be a key and is passed over, so the next name is taken as one.
        if (token.kind != Token::Name) return;
        if (text == "/W" || text == "/Width")
            k.key = InlineKey::Width;
        else if (text == "/H" || text == "/Height")
            k.key = InlineKey::Height;
        else if (text == "/BPC" || text == "/BitsPerComponent")
            k.key = InlineKey::Bits;
        else if (text == "/CS" || text == "/ColorSpace")
            k.key = InlineKey::ColorSpace;
        else if (text == "/F" || text == "/Filter")
            k.key = InlineKey::Filter;
        else if (text == "/IM" || text == "/ImageMask")
            k.key = InlineKey::Mask;
        else if (text == "/L" || text == "/Length")
            k.key = InlineKey::Length;
        else
            k.key = InlineKey::Other;
        return;
    }
    const InlineKey key = k.key;
    // Cleared before the value is looked at, so the next token is a key again even when this value
    // is of no use or belongs to an unknown key.
    k.key = InlineKey::None;
    if (token.kind == Token::ArrayOpen) {
        k.inArray = true;
        // Arrays of other keys are still walked to their end, so that their items are not taken
        // for keys.
        k.arrayColorSpace = key == InlineKey::ColorSpace;
        if (key == InlineKey::Filter) k.filtered = true;  // "[]" is rare enough to count
        return;
    }
    switch (key) {
    case InlineKey::Width:
        k.width = WholeNumber(text);
        break;
    case InlineKey::Height:
        k.height = WholeNumber(text);
        break;
    case InlineKey::Bits:
        k.bits = WholeNumber(text);
        break;
    case InlineKey::ColorSpace:
        k.components = Components(text);
        break;
    case InlineKey::Filter:
        k.filtered = true;
        break;
    case InlineKey::Mask:
        k.mask = text == "true";
        break;
    case InlineKey::Length:
        k.length = WholeNumber(text);
        break;
    default:
        break;
    }
}

// The data runs from the byte after "ID" and its white-space byte for the
// length the keys give (unfiltered data: rows of width samples; any data: an
// explicit /L), provided "EI" stands alone after it; otherwise up to an "EI"
// that stands alone between white space (or the data's end), as readers
// look for it.
std::size_t Lexer::InlineImageEnd(std::size_t at) const {
    auto white = [this](std::size_t i) { return IsWhiteSpace(static_cast<unsigned char>(data_[i])); };
    // Just one byte is skipped, as a further one that looks like white space may already be image
    // data.
    if (at < data_.size() && white(at)) ++at;
    const std::size_t first = at;
    const InlineKeys& k = inline_;
    int64_t length = k.length;
    // An explicit length goes first. Filtered data has no length that follows from the image's
    // size, so it is left to the search below.
    if (length < 0 && !k.filtered && k.width > 0 && k.height > 0) {
        // A mask has one bit for each sample, whatever the other keys say. Rows end on whole
        // bytes: a mask 10 wide and 4 high takes 2 * 4 = 8 bytes, and 10 RGB samples of 8 bits
        // take 30 bytes a row.
        const int64_t bits = k.mask ? 1 : k.bits;
        const int64_t components = k.mask ? 1 : k.components;
        if (bits > 0 && bits <= 16 && components > 0 && k.width <= (int64_t{1} << 24))
            length = (k.width * components * bits + 7) / 8 * k.height;
    }
    // A length beyond the data is not used. It is compared with what is left instead of being
    // added to first, so the sum cannot overflow.
    if (length >= 0 && static_cast<uint64_t>(length) <= data_.size() - first) {
        std::size_t end = first + static_cast<std::size_t>(length);
        while (end < data_.size() && white(end)) ++end;
        // Without an "EI" here the length was wrong, and the search below starts over from the
        // first data byte.
        if (end + 1 < data_.size() && data_[end] == 'E' && data_[end + 1] == 'I' &&
            (end + 2 == data_.size() || !IsRegular(static_cast<unsigned char>(data_[end + 2]))))
            return end + 2;
    }
    for (std::size_t i = at; i + 1 < data_.size(); ++i) {
        if (data_[i] != 'E' || data_[i + 1] != 'I') continue;
        // An "EI" right at the start is taken without white space before it: the image is then
        // empty.
        if (i > first && !white(i - 1)) continue;
        if (i + 2 < data_.size() && IsRegular(static_cast<unsigned char>(data_[i + 2]))) continue;
        return i + 2;
    }
    // Without an "EI" the rest of the text belongs to the image.
    return data_.size();
}

// An inline image comes out as one InlineImage token, from its "BI" to behind its "EI". The tokens
// of its header are used up here, so a caller sees neither them nor the image's bytes as
// operators.
bool Lexer::Next(Token& token) {
    for (;;) {
        Token raw;
        if (!NextToken(bytes_, at_, data_.size(), raw)) {
            // Staying at the end makes later calls return false too, also after the cut-short
            // image below has been given out.
            at_ = data_.size();
            if (!inInlineHeader_) return false;
            inInlineHeader_ = false;  // an inline image cut short: the rest is its data
            token = {Token::InlineImage, inlineStart_, data_.size(), true};
            return true;
        }
        if (raw.kind == Token::Operator) {
            const std::string_view op = Text(raw);
            if (inInlineHeader_ && op == "ID") {
                // The data must be jumped over before the next token is read, as its bytes could
                // look like any token.
                at_ = InlineImageEnd(at_);
                inInlineHeader_ = false;
                token = {Token::InlineImage, inlineStart_, at_, true};
                return true;
            }
            if (!inInlineHeader_ && op == "BI") {
                inInlineHeader_ = true;
                inlineStart_ = raw.from;
                // Fresh keys, so that the size or filter of an earlier image does not count for
                // this one.
                inline_ = InlineKeys();
                continue;
            }
        }
        if (inInlineHeader_) {
            NoteInlineKey(raw);  // the image's own keys and values
            continue;
        }
        token = raw;
        return true;
    }
}

}  // namespace syntax
