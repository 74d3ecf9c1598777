#pragma once

// The one lexer of the engine: byte classes and the small PDF tokens (digits,
// references, arrays, dictionaries) read through ByteSource. The walk, the
// cross-reference reader, the Type 3 search and the run object's scanning
// primitives are all built on it; it knows none of them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/ByteSource.h"

namespace scan {

// The class of every byte: the six white-space bytes, the ten delimiters
// and all others.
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
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Byte-wise reading of a ByteSource that asks it for contiguous runs, not
// for single bytes. The run it keeps is asked for again once another reader
// of the same document (or a change to it) may have moved it. Its Size is the
// document's when it was made.
class Bytes {
public:
    explicit Bytes(ByteSource& file) : file_(file), size_(file.Size()) {}
    int32_t Size() const { return size_; }
    // The byte at position, or -1 outside the document.
    int At(int32_t position) {
        if (position < 0 || position >= size_) return -1;
        if (position < runStart_ || position >= runEnd_ || epoch_ != file_.RunEpoch()) {
            int32_t length = 0;
            run_ = file_.Run(position, length);
            epoch_ = file_.RunEpoch();
            runStart_ = position;
            runEnd_ = position + length;
        }
        return static_cast<unsigned char>(run_[position - runStart_]);
    }
    std::string Text(int32_t from, int32_t to) { return file_.Substring(from, to); }
    // Whether the bytes at position are literal (no bounds needed by callers).
    bool Matches(int32_t position, const char* literal);
    ByteSource& File() { return file_; }

private:
    ByteSource& file_;
    int32_t size_;
    const char* run_ = nullptr;
    int32_t runStart_ = 0, runEnd_ = 0;
    uint64_t epoch_ = 0;
};

// The first occurrence of literal in the bytes [from, to) of file, or -1.
// Walks the file's runs rather than its bytes one by one.
int32_t Find(ByteSource& file, int32_t from, int32_t to, std::string_view literal);

// Skips white space, and with comments also "%" comments up to the line end.
void SkipWhiteSpace(Bytes& bytes, int32_t& offset, bool comments = false);

// Decimal digits at offset, advancing it; false when there are none or more
// than maxDigits. The value is never negative.
bool ReadDigits(Bytes& bytes, int32_t& offset, int64_t& value, int maxDigits = 10);

// Whether a regular token ends at offset (white space, a delimiter or the end).
bool TokenEndsAt(Bytes& bytes, int32_t offset);

// The name whose "/" is at offset, read as readers read it: "#xx" escapes
// stand for their byte. offset ends on the byte that ends the name (limit at
// most). True when the name is literal; only a name with a "#" in it is
// decoded, so that the common spelling costs a comparison of its bytes.
bool NameIs(Bytes& bytes, int32_t& offset, int32_t limit, const char* literal);

// "number generation R" after white space at offset, as "N G R", advancing
// offset past the "R"; empty (offset unchanged) for anything else.
std::string ReadReference(Bytes& bytes, int32_t& offset);

// The object at offset (after white space) skipped lexically: a string, hex
// string, name, array, dictionary, number or keyword. offset ends after it.
// False when it is cut off by the end of the document or by limit.
bool SkipObject(Bytes& bytes, int32_t& offset, int32_t limit);

// The array "[...]" or dictionary "<<...>>" at offset (after white space),
// byte for byte; empty when there is none or it is longer than maxLength.
std::string ReadComposite(Bytes& bytes, int32_t offset, int32_t maxLength);

// Looks key up among the direct entries of the dictionary whose "<<" starts
// at dictStart: returns the offset just after the key's name, or -1. The
// walk reads strings, comments and nested objects as such, so a key in a
// string or a nested dictionary is not taken.
int32_t FindKey(Bytes& bytes, int32_t dictStart, const std::string& key, int32_t limit);

// The end of the dictionary whose "<<" starts at dictStart (offset after
// its ">>"), or -1 when it does not close before limit.
int32_t DictionaryEnd(Bytes& bytes, int32_t dictStart, int32_t limit);

// "N G obj" at offset: the number and generation, offset after "obj".
bool ReadObjectHeader(Bytes& bytes, int32_t& offset, int64_t& number, int64_t& generation);

}  // namespace scan
