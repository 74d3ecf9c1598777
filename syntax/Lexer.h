#pragma once

// The one lexer of the engine: what PDF syntax calls white space, delimiters,
// numbers, names (with "#xx" escapes), literal and hex strings, arrays,
// dictionaries, comments and keywords, and in content streams inline images.
// Whatever reads PDF syntax reads it here: the walk through the objects and
// the cross-reference reader on the document's bytes, the object store, the
// security handler, object stream heads and the content edit on bytes in
// memory.
//
// The readers are written once, as templates over a byte reader that gives
// the byte at a position, or -1 outside its bytes:
//   DocumentBytes  the document through a ByteSource, asked for runs of bytes
//   TextBytes      bytes in memory: a decoded stream, an object's text
//
//   syntax::Lexer lexer(data);           // tokens of a content stream
//   syntax::Token token;
//   while (lexer.Next(token)) ... lexer.Text(token) ...
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "io/ByteSource.h"

namespace syntax {

// The class of every byte: the six white-space bytes, the ten delimiters and
// all others.
enum ByteClass : unsigned char { Regular, White, Delimiter };

constexpr std::array<unsigned char, 256> MakeByteClasses() {
    std::array<unsigned char, 256> classes{};
    for (unsigned char c : {0, 9, 10, 12, 13, 32}) classes[c] = White;
    for (char c : std::string_view("%()/<>[]{}")) classes[static_cast<unsigned char>(c)] = Delimiter;
    return classes;
}

inline constexpr std::array<unsigned char, 256> ByteClasses = MakeByteClasses();

inline bool IsWhiteSpace(unsigned char c) { return ByteClasses[c] == White; }
inline bool IsDelimiter(unsigned char c) { return ByteClasses[c] == Delimiter; }
inline bool IsRegular(int c) { return c >= 0 && ByteClasses[static_cast<unsigned char>(c)] == Regular; }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// The value of a hex digit, -1 for any other byte.
inline int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The document's bytes, read through a ByteSource that is asked for
// contiguous runs, not for single bytes. The run kept is asked for again once
// another reader of the same document (or a change to it) may have moved it.
// Its Size is the document's when it was made.
class DocumentBytes {
public:
    static constexpr bool Contiguous = false;
    explicit DocumentBytes(ByteSource& file) : file_(file), size_(file.Size()) {}
    int32_t Size() const { return size_; }
    // The byte at position, or -1 outside the document.
    int At(int64_t position) {
        if (position < 0 || position >= size_) return -1;
        if (position < runStart_ || position >= runEnd_ || epoch_ != file_.RunEpoch()) {
            int32_t length = 0;
            run_ = file_.Run(static_cast<int32_t>(position), length);
            epoch_ = file_.RunEpoch();
            runStart_ = static_cast<int32_t>(position);
            runEnd_ = runStart_ + length;
        }
        return static_cast<unsigned char>(run_[position - runStart_]);
    }
    std::string Text(int32_t from, int32_t to) { return file_.Substring(from, to); }
    // Whether the bytes at position are literal.
    bool Matches(int64_t position, const char* literal) {
        for (int32_t i = 0; literal[i]; ++i)
            if (At(position + i) != static_cast<unsigned char>(literal[i])) return false;
        return true;
    }
    ByteSource& File() { return file_; }

private:
    ByteSource& file_;
    int32_t size_;
    const char* run_ = nullptr;
    int32_t runStart_ = 0, runEnd_ = 0;
    uint64_t epoch_ = 0;
};

// Bytes in memory.
class TextBytes {
public:
    static constexpr bool Contiguous = true;
    explicit TextBytes(std::string_view text) : text_(text) {}
    std::size_t Size() const { return text_.size(); }
    int At(int64_t position) const {
        return position < 0 || static_cast<uint64_t>(position) >= text_.size()
                   ? -1
                   : static_cast<unsigned char>(text_[static_cast<std::size_t>(position)]);
    }
    bool Matches(int64_t position, const char* literal) const {
        if (position < 0) return false;
        const std::size_t n = std::strlen(literal);
        return static_cast<uint64_t>(position) + n <= text_.size() &&
               text_.compare(static_cast<std::size_t>(position), n, literal) == 0;
    }
    const char* Data() const { return text_.data(); }
    std::string_view Text() const { return text_; }

private:
    std::string_view text_;
};

struct Token {
    // Operator: any other run of regular bytes (an operator of a content
    // stream, a keyword such as R, obj or true), or a stray delimiter (")",
    // ">", "{", "}") on its own.
    enum Kind { Number, Name, String, HexString, ArrayOpen, ArrayClose, DictOpen, DictClose, Operator, InlineImage };
    Kind kind = Operator;
    std::size_t from = 0, to = 0;  // the token's bytes [from, to); an inline image spans "BI" to "EI"
    bool closed = true;            // a string or hex string that ends before the bytes (or the limit) do
};

// Whether text is a number as content streams and objects write them
// ("612", "-3.5", "+.5").
inline bool IsNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}
// The value of a number token; 0 for anything else.
double NumberValue(std::string_view text);

// Skips white space, and with comments also "%" comments up to the line end.
template <class In, class P>
void SkipWhiteSpace(In& in, P& at, bool comments = false) {
    if constexpr (In::Contiguous) {
        // Locals, not the reader: the compiler must otherwise assume that
        // every byte read may change it.
        const char* const data = in.Data();
        const P size = static_cast<P>(in.Size());
        P p = at;
        if (p < 0) return;
        while (p < size) {
            const unsigned char c = static_cast<unsigned char>(data[p]);
            if (ByteClasses[c] == White) {
                ++p;
            } else if (comments && c == '%') {
                while (p < size && data[p] != '\r' && data[p] != '\n') ++p;
            } else {
                break;
            }
        }
        at = p;
    } else {
        for (;;) {
            int c = in.At(at);
            if (c < 0) return;
            if (IsWhiteSpace(static_cast<unsigned char>(c))) {
                ++at;
            } else if (comments && c == '%') {
                while ((c = in.At(at)) >= 0 && c != '\r' && c != '\n') ++at;
            } else {
                return;
            }
        }
    }
}

// Where the run of regular bytes that starts at at ends (at most limit).
template <class In, class P>
P RegularEnd(In& in, P at, P limit) {
    if constexpr (In::Contiguous) {
        const char* const data = in.Data();
        const P end = std::min(limit, static_cast<P>(in.Size()));
        while (at < end && ByteClasses[static_cast<unsigned char>(data[at])] == Regular) ++at;
        return at;
    } else {
        while (at < limit && IsRegular(in.At(at))) ++at;
        return at;
    }
}

// Whether a regular token ends at at (white space, a delimiter or the end).
template <class In, class P>
bool TokenEndsAt(In& in, P at) {
    return !IsRegular(in.At(at));
}

// The literal string whose "(" is at at: nested parentheses count, a
// backslash escapes the next byte. at ends after its ")"; false, with at on
// the limit, when it does not close before it.
template <class In, class P>
bool StringEnd(In& in, P& at, P limit) {
    int depth = 0;
    if constexpr (In::Contiguous) {
        // The bytes a string's end is looked for at: parentheses and the escape.
        static constexpr auto special = [] {
            std::array<bool, 256> s{};
            s['('] = s[')'] = s['\\'] = true;
            return s;
        }();
        const char* const data = in.Data();
        const P end = std::min(limit, static_cast<P>(in.Size()));
        for (P p = at; p < end; ++p) {
            const unsigned char c = static_cast<unsigned char>(data[p]);
            if (!special[c]) continue;
            if (c == '\\') {
                ++p;
            } else if (c == '(') {
                ++depth;
            } else if (--depth == 0) {
                at = p + 1;
                return true;
            }
        }
    } else {
        for (P p = at; p < limit; ++p) {
            const int c = in.At(p);
            if (c < 0) break;
            if (c == '\\') {
                ++p;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                at = p + 1;
                return true;
            }
        }
    }
    at = limit;
    return false;
}

// The hex string whose "<" is at at: at ends after its ">"; false, with at
// on the limit, when there is none before it.
template <class In, class P>
bool HexStringEnd(In& in, P& at, P limit) {
    if constexpr (In::Contiguous) {
        const P end = std::min(limit, static_cast<P>(in.Size()));
        if (at < end) {
            const void* close = std::memchr(in.Data() + at, '>', static_cast<std::size_t>(end - at));
            if (close) {
                at = static_cast<P>(static_cast<const char*>(close) - in.Data()) + 1;
                return true;
            }
        }
    } else {
        for (P p = at; p < limit; ++p) {
            const int c = in.At(p);
            if (c < 0) break;
            if (c == '>') {
                at = p + 1;
                return true;
            }
        }
    }
    at = limit;
    return false;
}

// The next token at or after at (white space and comments skipped first),
// up to limit; at ends after it. False when no token starts before limit.
// Regular tokens are told apart into numbers and operators with Classify.
template <bool Classify = true, class In, class P>
[[gnu::always_inline]] inline bool NextToken(In& in, P& at, P limit, Token& token) {
    if constexpr (In::Contiguous) {
        // Bytes in memory: read through a pointer and locals, as a long
        // content stream is read token by token.
        const char* const data = in.Data();
        const P end = std::min(limit, static_cast<P>(in.Size()));
        P p = at;
        if (p < 0) p = 0;
        while (p < end) {
            const unsigned char c = static_cast<unsigned char>(data[p]);
            if (ByteClasses[c] == White) {
                ++p;
            } else if (c == '%') {
                while (p < end && data[p] != '\r' && data[p] != '\n') ++p;
            } else {
                break;
            }
        }
        at = p;
        if (p >= end) return false;
        const char c = data[p];
        token.from = static_cast<std::size_t>(p);
        token.closed = true;
        const unsigned char cls = ByteClasses[static_cast<unsigned char>(c)];
        if (cls == Regular) {
            ++p;
            while (p < end && ByteClasses[static_cast<unsigned char>(data[p])] == Regular) ++p;
            token.kind = Token::Operator;
            if constexpr (Classify)
                if (IsNumber(std::string_view(data + token.from, static_cast<std::size_t>(p) - token.from)))
                    token.kind = Token::Number;
            at = p;
        } else if (c == '/') {
            ++p;
            while (p < end && ByteClasses[static_cast<unsigned char>(data[p])] == Regular) ++p;
            token.kind = Token::Name;
            at = p;
        } else if (c == '(') {
            token.kind = Token::String;
            token.closed = StringEnd(in, at, limit);
        } else if (c == '<' && p + 1 < static_cast<P>(in.Size()) && data[p + 1] == '<') {
            token.kind = Token::DictOpen;
            at = p + 2;
        } else if (c == '>' && p + 1 < static_cast<P>(in.Size()) && data[p + 1] == '>') {
            token.kind = Token::DictClose;
            at = p + 2;
        } else if (c == '<') {
            token.kind = Token::HexString;
            token.closed = HexStringEnd(in, at, limit);
        } else if (c == '[' || c == ']') {
            token.kind = c == '[' ? Token::ArrayOpen : Token::ArrayClose;
            at = p + 1;
        } else {
            token.kind = Token::Operator;  // ")", ">", "{" or "}" on its own
            at = p + 1;
        }
        token.to = static_cast<std::size_t>(at);
        return true;
    } else {
        SkipWhiteSpace(in, at, true);
        const int c = in.At(at);
        if (at >= limit || c < 0) return false;
        token.from = static_cast<std::size_t>(at);
        token.closed = true;
        if (c == '(') {
            token.kind = Token::String;
            token.closed = StringEnd(in, at, limit);
        } else if (c == '<' && in.At(at + 1) == '<') {
            token.kind = Token::DictOpen;
            at += 2;
        } else if (c == '>' && in.At(at + 1) == '>') {
            token.kind = Token::DictClose;
            at += 2;
        } else if (c == '<') {
            token.kind = Token::HexString;
            token.closed = HexStringEnd(in, at, limit);
        } else if (c == '[' || c == ']') {
            token.kind = c == '[' ? Token::ArrayOpen : Token::ArrayClose;
            ++at;
        } else if (c == '/') {
            token.kind = Token::Name;
            at = RegularEnd(in, at + 1, limit);
        } else if (IsDelimiter(static_cast<unsigned char>(c))) {
            token.kind = Token::Operator;  // ")", ">", "{" or "}" on its own
            ++at;
        } else {
            at = RegularEnd(in, at, limit);
            token.kind = Token::Operator;
            if constexpr (Classify) {
                std::string text;
                for (P p = static_cast<P>(token.from); p < at; ++p) text += static_cast<char>(in.At(p));
                if (IsNumber(text)) token.kind = Token::Number;
            }
        }
        token.to = static_cast<std::size_t>(at);
        return true;
    }
}

// The object at at (after white space and comments) skipped as tokens: a
// string, hex string, name, array, dictionary, number or keyword. at ends
// after it. False when it is cut off by the end of the bytes or by limit, or
// when a closing bracket stands where an object belongs. Where the object is
// an array or dictionary, onItem(token, end) is called as each of its own
// items ends: the item's last token, and the offset after it.
template <class In, class P, class OnItem>
bool SkipObject(In& in, P& at, P limit, OnItem&& onItem) {
    int depth = 0;
    Token token;
    for (;;) {
        if (!NextToken<false>(in, at, limit, token)) return false;
        switch (token.kind) {
        case Token::String:
        case Token::HexString:
            if (!token.closed) return false;
            break;
        case Token::DictOpen:
        case Token::ArrayOpen:
            ++depth;
            continue;
        case Token::DictClose:
        case Token::ArrayClose:
            if (depth == 0) {
                at = static_cast<P>(token.from);
                return false;
            }
            --depth;
            break;
        default:
            break;
        }
        if (depth == 0) return at <= limit;
        if (depth == 1) onItem(token, at);
    }
}

template <class In, class P>
bool SkipObject(In& in, P& at, P limit) {
    return SkipObject(in, at, limit, [](const Token&, P) {});
}

// Decimal digits at at, advancing it; false when there are none or more than
// maxDigits. The value is never negative.
template <class In, class P>
bool ReadDigits(In& in, P& at, int64_t& value, int maxDigits = 10) {
    const P start = at;
    int64_t v = 0;
    while (IsDigit(in.At(at))) {
        if (static_cast<int64_t>(at - start) >= maxDigits) {
            at = start;
            return false;
        }
        v = v * 10 + (in.At(at) - '0');
        ++at;
    }
    if (at == start) return false;
    value = v;
    return true;
}

// The name whose "/" is at at, read as readers read it: "#xx" escapes stand
// for their byte. at ends on the byte that ends the name (limit at most).
// True when the name is literal; only a name with a "#" in it is decoded, so
// that the common spelling costs a comparison of its bytes.
template <class In, class P>
bool NameIs(In& in, P& at, P limit, const char* literal) {
    const P start = ++at;  // after the "/"
    bool escaped = false;
    while (at < limit && !TokenEndsAt(in, at)) {
        escaped = escaped || in.At(at) == '#';
        ++at;
    }
    const P n = static_cast<P>(std::char_traits<char>::length(literal));
    if (!escaped) {
        if (at - start != n) return false;
        for (P i = 0; i < n; ++i)
            if (in.At(start + i) != static_cast<unsigned char>(literal[i])) return false;
        return true;
    }
    // A "#" without two hex digits after it stands for itself.
    std::string name;
    for (P p = start; p < at; ++p) {
        int c = in.At(p);
        const int high = c == '#' && p + 1 < at ? HexValue(in.At(p + 1)) : -1;
        const int low = high >= 0 && p + 2 < at ? HexValue(in.At(p + 2)) : -1;
        if (low >= 0) {
            c = high * 16 + low;
            p += 2;
        }
        name += static_cast<char>(c);
        if (static_cast<P>(name.size()) > n) return false;
    }
    return name == literal;
}

// The name token "/..." with its "#xx" escapes resolved, without the slash.
std::string DecodeName(std::string_view token);

// The bytes a literal string token "(...)" stands for, escapes resolved.
// False when it does not close.
bool DecodeLiteralString(std::string_view token, std::string& bytes);

// The bytes of hex digits, up to a ">" or the end of text; white space is
// skipped and an odd last digit counts as followed by 0. Strict: any other
// byte makes it fail; lenient: other bytes are passed over.
enum class HexMode { Strict, Lenient };
bool DecodeHex(std::string_view text, std::string& bytes, HexMode mode);
// The same for a hex string token "<...>".
bool DecodeHexString(std::string_view token, std::string& bytes, HexMode mode);

// "number generation R" after white space at offset, as "N G R", advancing
// offset past the "R"; empty (offset unchanged) for anything else.
std::string ReadReference(DocumentBytes& bytes, int32_t& offset);

// The array "[...]" or dictionary "<<...>>" at offset (after white space),
// byte for byte; empty when there is none or it is longer than maxLength.
std::string ReadComposite(DocumentBytes& bytes, int32_t offset, int32_t maxLength);

// Looks key up among the direct entries of the dictionary whose "<<" starts
// at dictStart: returns the offset just after the key's name, or -1. The
// walk reads strings, comments and nested objects as such, so a key in a
// string or a nested dictionary is not taken.
int32_t FindKey(DocumentBytes& bytes, int32_t dictStart, const std::string& key, int32_t limit);

// The end of the dictionary whose "<<" starts at dictStart (offset after
// its ">>"), or -1 when it does not close before limit.
int32_t DictionaryEnd(DocumentBytes& bytes, int32_t dictStart, int32_t limit);
// The same in the same pass, which also gives where FindKey would find key:
// keyEnd the offset just after the key's name, or -1 where the dictionary's
// direct entries hold no such key.
int32_t DictionaryEnd(DocumentBytes& bytes, int32_t dictStart, int32_t limit, const char* key, int32_t& keyEnd);

// The dictionary's "<<" at offset after white space and comments, or -1.
int32_t DictionaryAt(DocumentBytes& bytes, int32_t offset);

// The whole number (up to 12 digits) after key among the direct entries of the
// dictionary at dictStart; -1 when the key is absent or its value no number.
int64_t NumberAfterKey(DocumentBytes& bytes, int32_t dictStart, const char* key, int32_t limit);

// "N G obj" at offset: the number and generation, offset after "obj".
bool ReadObjectHeader(DocumentBytes& bytes, int32_t& offset, int64_t& number, int64_t& generation);

// The first occurrence of literal in the bytes [from, to) of file, or -1.
// Walks the file's runs rather than its bytes one by one.
int32_t Find(ByteSource& file, int32_t from, int32_t to, std::string_view literal);

// The tokens of bytes in memory (a content stream, an object's value) one
// after the other; comments are passed over, and an inline image (BI ... ID
// data EI) is one token, its data skipped by the length its keys give where
// they give one, else up to an "EI" that stands alone.
class Lexer {
public:
    explicit Lexer(std::string_view data) : data_(data), bytes_(data) {}
    // False at the end of the data.
    bool Next(Token& token);
    std::string_view Text(const Token& token) const { return data_.substr(token.from, token.to - token.from); }
    // Where the next token will be looked for.
    std::size_t Position() const { return at_; }

private:
    // Notes what an inline image's keys say of its data's length.
    void NoteInlineKey(const Token& token);
    // The end of the inline image whose "ID" ends just before at.
    std::size_t InlineImageEnd(std::size_t at) const;

    std::string_view data_;
    TextBytes bytes_;
    std::size_t at_ = 0;
    bool inInlineHeader_ = false;
    std::size_t inlineStart_ = 0;
    // The inline image's keys so far: the key waiting for its value (inside
    // an array value, whether it is the colour space's), and the values that
    // give its data's length. Plain values, so that a lexer is cheap to copy
    // for a look ahead.
    enum class InlineKey : uint8_t { None, Width, Height, Bits, ColorSpace, Filter, Mask, Length, Other };
    struct InlineKeys {
        InlineKey key = InlineKey::None;
        bool inArray = false, arrayColorSpace = false;
        int64_t width = -1, height = -1, bits = -1, components = -1, length = -1;
        bool filtered = false, mask = false;
    } inline_;
};

}  // namespace syntax
