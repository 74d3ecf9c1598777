// Dictionaries and arrays read as tokens of the one lexer.
#include "syntax/Dictionary.h"

#include <algorithm>

#include "syntax/Lexer.h"

namespace syntax {
namespace {

// The rest of the value that begins with first: a whole array or
// dictionary, "n g R", or first alone. end is the offset after it.
bool ReadValue(Lexer& lexer, const Token& first, std::size_t& end) {
    if (first.kind == Token::ArrayOpen || first.kind == Token::DictOpen) {
        // One count serves both kinds of bracket, so nested values are passed over whole: "[<</A
        // [1]>>]" takes depth through 1, 2, 3, 2, 1 and 0.
        int depth = 1;
        Token token;
        while (depth > 0) {
            if (!lexer.Next(token)) return false;
            if (token.kind == Token::ArrayOpen || token.kind == Token::DictOpen) ++depth;
            if (token.kind == Token::ArrayClose || token.kind == Token::DictClose) --depth;
        }
        end = token.to;
        return true;
    }
    end = first.to;
    if (first.kind != Token::Number) return true;
    // The look ahead runs on a copy, so a number that starts no reference leaves the caller's
    // lexer right behind it. In "[0 0 612 792]" the first 0 is followed by 0 and 612, not R, and
    // stays an item of its own.
    Lexer ahead = lexer;
    Token generation, r;
    if (ahead.Next(generation) && generation.kind == Token::Number && ahead.Next(r) && r.kind == Token::Operator &&
        ahead.Text(r) == "R") {
        lexer = ahead;
        end = r.to;
    }
    return true;
}

std::string Text(std::string_view data, std::size_t from, std::size_t to) {
    return std::string(data.substr(from, to - from));
}

// Digits of a reference are read while the number is at most this (ten
// digits in all): no reader takes larger object numbers.
constexpr int64_t MaxReferenceNumber = 100'000'000;

}  // namespace

// Entries read before a failure stay in entries, so they count only when the result is true. A key
// that occurs twice gives two entries, and text after the closing ">>" is not looked at.
bool ReadDictionary(std::string_view text, Entries& entries) {
    entries.clear();
    Lexer lexer(text);
    Token token;
    if (!lexer.Next(token) || token.kind != Token::DictOpen) return false;
    for (;;) {
        if (!lexer.Next(token)) return false;
        if (token.kind == Token::DictClose) return true;
        if (token.kind != Token::Name) continue;  // not a key: passed over as readers do
        // The slash is dropped, but "#" escapes stay as written: "/A#42" gives the key "A#42".
        std::string key = Text(text, token.from + 1, token.to);
        Token first;
        if (!lexer.Next(first)) return false;
        if (first.kind == Token::DictClose) return true;  // a key without value
        std::size_t end = 0;
        if (!ReadValue(lexer, first, end)) return false;
        entries.emplace_back(std::move(key), Text(text, first.from, end));
    }
}

// The first of several equal keys wins. The pointer goes into the vector, so a Set that appends or
// a Remove can leave it dangling.
const std::string* Find(const Entries& entries, std::string_view key) {
    for (const auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

// Replacing in place keeps the order of the entries. The value is text as WriteDictionary puts it
// out, so a name needs its slash: "/Page".
void Set(Entries& entries, const std::string& key, const std::string& value) {
    for (auto& [k, v] : entries)
        if (k == key) {
            v = value;
            return;
        }
    entries.emplace_back(key, value);
}

// Unlike Find and Set, which stop at the first match, this drops each entry with the key.
void Remove(Entries& entries, std::string_view key) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; }),
                  entries.end());
}

std::string WriteDictionary(const Entries& entries) {
    std::string text = "<<";
    for (const auto& [k, v] : entries) text += "/" + k + " " + v + "\n";
    return text + ">>";
}

// A fourth token makes it something else: "12 0 R" gives 12, "12 0 R 5" gives -1.
int64_t ReferenceNumber(std::string_view value) {
    Lexer lexer(value);
    Token number, generation, r, rest;
    if (!lexer.Next(number) || number.kind != Token::Number || !lexer.Next(generation) ||
        generation.kind != Token::Number || !lexer.Next(r) || lexer.Text(r) != "R" || lexer.Next(rest))
        return -1;
    int64_t n = 0;
    for (char c : lexer.Text(number)) {
        if (!IsDigit(c) || n > MaxReferenceNumber) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// "[1 0 R /A]" gives "1 0 R" and "/A". Empty text gives no items, and an array that does not close
// gives the items read up to there.
std::vector<std::string> ArrayItems(std::string_view value) {
    std::vector<std::string> items;
    Lexer lexer(value);
    Token token;
    if (!lexer.Next(token)) return items;
    if (token.kind != Token::ArrayOpen) return {std::string(value)};
    while (lexer.Next(token) && token.kind != Token::ArrayClose) {
        std::size_t end = 0;
        if (!ReadValue(lexer, token, end)) break;
        items.push_back(Text(value, token.from, end));
    }
    return items;
}

// The result is a view into text, so it lasts no longer than the characters behind text.
std::string_view FirstValue(std::string_view text) {
    Lexer lexer(text);
    Token first;
    std::size_t end = 0;
    if (!lexer.Next(first) || !ReadValue(lexer, first, end)) return std::string_view();
    return text.substr(first.from, end - first.from);
}

}  // namespace syntax
