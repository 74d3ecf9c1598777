// Direct objects read from the one lexer's tokens into a small tree.
#include "syntax/Object.h"

#include <cstdlib>

#include "syntax/Lexer.h"

namespace syntax {
namespace {

// The run of regular bytes at at (after white space and comments); at ends after it.
std::string_view RegularAt(TextBytes& in, std::size_t& at) {
    SkipWhiteSpace(in, at, true);
    const std::size_t start = at;
    // On a delimiter or the end of the bytes the run is empty, which AllDigits and the "R"
    // comparison in ReadRegular both refuse.
    at = RegularEnd(in, at, in.Size());
    return in.Text().substr(start, at - start);
}

// A sign or a point disqualifies, so "+1 0 R" is no reference.
bool AllDigits(std::string_view text) {
    if (text.empty() || text.size() > 10) return false;
    for (const char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// A regular token: true, false, null, a number ("N G R" a reference) or a keyword.
void ReadRegular(TextBytes& in, std::string_view token, std::size_t& at, Object& object) {
    if (token == "true" || token == "false") {
        object.kind = Object::Bool;
        object.boolean = token == "true";
        return;
    }
    if (token == "null") {
        object.kind = Object::Null;
        return;
    }
    // strtod needs a terminating zero, which a view into the middle of the text does not have.
    const std::string text(token);
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // strtod also takes "1e5", "0x10", "inf" and "nan"; the letters refused here leave those as
    // keywords.
    if (end && *end == 0 && text.find_first_of("0123456789") != std::string::npos &&
        text.find_first_of("eExXnNiI") == std::string::npos) {
        object.kind = Object::Number;
        object.number = number;
        // Looks ahead on a copy: in "[12 0 5]" the third run is not "R", so at stays after "12"
        // and "0" is read as the next item. In "12 0 R" at moves past the "R".
        std::size_t ahead = at;
        const std::string_view second = RegularAt(in, ahead);
        const std::string_view third = RegularAt(in, ahead);
        if (AllDigits(token) && AllDigits(second) && third == "R") {
            object.kind = Object::Reference;
            // Rebuilt with single spaces, whatever white space or comments stood between the
            // parts.
            object.text = text + " " + std::string(second) + " R";
            at = ahead;
        }
        return;
    }
    object.kind = Object::Keyword;
    object.text = text;
}

}  // namespace

// Recurses for each array item and dictionary value with depth + 1, so the limit bounds the stack
// used. On failure object may be partly filled and at moved.
bool ReadObject(std::string_view text, std::size_t& at, Object& object, int depth) {
    if (depth > MaxObjectDepth) return false;
    TextBytes in(text);
    Token token;
    object = Object();
    // Unclassified, since ReadRegular tells numbers from keywords itself.
    if (!NextToken<false>(in, at, text.size(), token)) return false;
    const std::string_view bytes = text.substr(token.from, token.to - token.from);
    switch (token.kind) {
    case Token::String:
        object.kind = Object::String;
        return token.closed && DecodeLiteralString(bytes, object.text);
    case Token::HexString:
        object.kind = Object::String;
        return token.closed && DecodeHexString(bytes, object.text, HexMode::Strict);
    case Token::Name:
        object.kind = Object::Name;
        object.text = DecodeName(bytes);
        return true;
    case Token::ArrayOpen:
        object.kind = Object::Array;
        for (;;) {
            SkipWhiteSpace(in, at, true);
            if (at >= text.size()) return false;
            // Looked for before reading an item, because ReadObject fails on a closing bracket.
            if (text[at] == ']') {
                ++at;
                return true;
            }
            Object item;
            if (!ReadObject(text, at, item, depth + 1)) return false;
            object.items.push_back(std::move(item));
        }
    case Token::DictOpen:
        object.kind = Object::Dictionary;
        for (;;) {
            SkipWhiteSpace(in, at, true);
            if (at >= text.size()) return false;
            if (in.Matches(at, ">>")) {
                at += 2;
                return true;
            }
            if (text[at] != '/') return false;
            const std::size_t start = at;
            // Starts after the slash, itself a delimiter that would end the run at once.
            at = RegularEnd(in, at + 1, text.size());
            std::string key = DecodeName(text.substr(start, at - start));
            Object value;
            // In "<< /A >>" the value read meets ">>" and the whole dictionary fails.
            if (!ReadObject(text, at, value, depth + 1)) return false;
            // Added only once the value is read, keeping keys and items in step. A repeated key is
            // kept twice, and Get returns the first.
            object.keys.push_back(std::move(key));
            object.items.push_back(std::move(value));
        }
    case Token::Operator:
        // The cast keeps bytes from 0x80 up from turning negative, which IsRegular would refuse.
        if (!IsRegular(static_cast<unsigned char>(bytes[0]))) return false;  // a stray delimiter
        ReadRegular(in, bytes, at, object);
        return true;
    default:
        return false;  // a closing bracket where an object belongs
    }
}

}  // namespace syntax
