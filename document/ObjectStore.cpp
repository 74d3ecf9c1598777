// Objects by number: read from the file where the cross-reference data puts
// them, or from the object streams that hold them; streams located by their
// /Length, decrypted and decoded.
#include "document/ObjectStore.h"

#include <algorithm>

#include "syntax/Filters.h"
#include "syntax/Lexer.h"
#include "syntax/Object.h"

namespace {

// A stream's dictionary is at most this long.
constexpr int32_t MaxDictionaryLength = 1 << 20;
// Most values close within a short window, which is read as tokens once;
// only a longer one is measured by the lexer first, up to the longest value.
constexpr int32_t WindowLength = 4096;
constexpr int32_t MaxValueLength = 1 << 22;
// An /Encrypt dictionary is short: a longer one is taken as broken.
constexpr int32_t MaxEncryptLength = 1 << 16;

// The sum is taken in 64 bits because from may lie near the top of the int32_t range, where adding
// length would overflow. The result never exceeds the file's size, so the cast back is exact.
int32_t Limit(syntax::DocumentBytes& bytes, int32_t from, int32_t length) {
    return static_cast<int32_t>(std::min<int64_t>(bytes.Size(), static_cast<int64_t>(from) + length));
}

}  // namespace

// Starts from a closed handler, so a failed parse leaves nothing open from an earlier call.
// Belongs before the first read of an object stream: streams_ is not cleared here, and members
// kept from an earlier read would stay undecrypted.
SecurityOutcome ObjectStore::OpenSecurity() {
    security_ = StandardSecurity();
    encryptionObjects_.clear();
    const std::string dict = EncryptDictionaryText(xref_.trailer.encryptValue);
    EncryptFacts facts;
    // The callback fetches values the dictionary names by reference. It goes through
    // EncryptionObjectValue, so those objects land in encryptionObjects_ too.
    const SecurityOutcome parsed = ParseEncryptDictionary(
        dict, xref_.trailer.id, facts,
        [this](int64_t number, int64_t generation) { return EncryptionObjectValue(number, generation); });
    return parsed == SecurityOutcome::Opened ? security_.Open(facts) : parsed;
}

std::string ObjectStore::EncryptDictionaryText(const std::string& encryptValue) {
    // rfind with position 0 tests the prefix only: a "<<" further on does not count.
    if (encryptValue.rfind("<<", 0) == 0) return encryptValue;
    syntax::Object ref;
    std::size_t at = 0;
    // A reference's numbers have 10 digits at most: stoll cannot overflow.
    if (!syntax::ReadObject(encryptValue, at, ref) || ref.kind != syntax::Object::Reference) return std::string();
    // For "12 0" stoll stops at the blank and gives 12; the text after the blank gives generation
    // 0.
    const int64_t number = std::stoll(ref.text);
    const int64_t generation = std::stoll(ref.text.substr(ref.text.find(' ') + 1));
    const std::string value = EncryptionObjectValue(number, generation);
    return value.rfind("<<", 0) == 0 ? value : std::string();
}

std::string ObjectStore::EncryptionObjectValue(int64_t number, int64_t generation) {
    // Recorded before any check, so a number that turns out to be unreadable is in the set as
    // well.
    encryptionObjects_.insert(number);
    auto it = xref_.entries.find(number);
    // Never inside an object stream: these objects are read before any
    // stream can be decrypted.
    if (it == xref_.entries.end() || it->second.kind != XrefEntry::InFile || it->second.generation != generation)
        return std::string();
    const int32_t position = xref_.Position(number);
    if (position < 0) return std::string();
    syntax::DocumentBytes bytes(file_);
    int32_t p = position;
    int64_t n = -1, g = -1;
    // Both numbers of the header must agree with the reference. Value compares the object number
    // alone.
    if (!syntax::ReadObjectHeader(bytes, p, n, g) || n != number || g != generation) return std::string();
    syntax::SkipWhiteSpace(bytes, p, true);
    const std::string window = bytes.Text(p, Limit(bytes, p, MaxEncryptLength));
    return std::string(syntax::FirstValue(window));
}

// Also 0 for a number without an entry, so a caller cannot tell a missing object from one of
// generation 0.
int64_t ObjectStore::Generation(int64_t number) const {
    auto entry = xref_.entries.find(number);
    return entry != xref_.entries.end() && entry->second.kind == XrefEntry::InFile ? entry->second.generation : 0;
}

// Three sources by kind of entry: a member's text from the kept object stream, a dictionary or
// array cut from a short window, or a longer value measured by ReadComposite. Nothing is decrypted
// here except members, whose stream was decrypted as a whole.
std::string ObjectStore::Value(int64_t number) {
    auto entry = xref_.entries.find(number);
    if (entry == xref_.entries.end()) return std::string();
    if (entry->second.kind == XrefEntry::InStream) {
        const std::string* text = Member(number);
        if (!text) return std::string();
        // Leading white space goes so that callers can test the first characters for "<<" or "[";
        // white space after the value stays.
        const std::size_t at = text->find_first_not_of(" \t\r\n\f");
        return at == std::string::npos ? std::string() : text->substr(at);
    }
    if (entry->second.kind != XrefEntry::InFile) return std::string();
    syntax::DocumentBytes bytes(file_);
    int32_t position = xref_.Position(number);
    int64_t n = 0, g = 0;
    if (position < 0 || !syntax::ReadObjectHeader(bytes, position, n, g) || n != number) return std::string();
    syntax::SkipWhiteSpace(bytes, position);
    const std::string window = bytes.Text(position, std::min(bytes.Size(), position + WindowLength));
    syntax::Lexer lexer(window);
    syntax::Token first;
    // The shortcut holds only when the value opens at the window's very first byte.
    if (lexer.Next(first) && first.from == 0 &&
        (first.kind == syntax::Token::DictOpen || first.kind == syntax::Token::ArrayOpen)) {
        const std::string_view value = syntax::FirstValue(window);
        if (!value.empty()) return std::string(value);
    }
    // position still stands at the value's start, since the lexer above worked on the window's
    // copy of the bytes.
    return syntax::ReadComposite(bytes, position, MaxValueLength);
}

std::string ObjectStore::PlainValue(int64_t number) {
    std::string value = Value(number);
    auto entry = xref_.entries.find(number);
    // An object stream's members were decrypted with their stream.
    if (security_.IsOpen() && entry != xref_.entries.end() && entry->second.kind == XrefEntry::InFile)
        value = security_.DecryptStrings(value, number, entry->second.generation);
    return value;
}

// Follows one reference: for "12 0 R" object 12 is read, its generation not compared. A negative
// number means value is no reference and is read as it stands.
bool ObjectStore::Dictionary(const std::string& value, syntax::Entries& entries) {
    const int64_t number = syntax::ReferenceNumber(value);
    return syntax::ReadDictionary(number >= 0 ? Value(number) : value, entries);
}

std::vector<std::string> ObjectStore::Array(const std::string& value) {
    const int64_t number = syntax::ReferenceNumber(value);
    return syntax::ArrayItems(number >= 0 ? Value(number) : value);
}

bool ObjectStore::Integer(int64_t number, int64_t& value) {
    auto entry = xref_.entries.find(number);
    if (entry == xref_.entries.end()) return false;
    if (entry->second.kind == XrefEntry::InFile) {
        syntax::DocumentBytes bytes(file_);
        int32_t p = xref_.Position(number);
        int64_t n = 0, g = 0;
        if (p < 0 || !syntax::ReadObjectHeader(bytes, p, n, g) || n != number) return false;
        syntax::SkipWhiteSpace(bytes, p, true);
        // The token must end after the digits: "12.5" is not taken as 12.
        return syntax::ReadDigits(bytes, p, value, 12) && syntax::TokenEndsAt(bytes, p);
    }
    if (entry->second.kind != XrefEntry::InStream) return false;
    const std::string* text = Member(number);
    if (!text) return false;
    syntax::TextBytes in(*text);
    std::size_t p = 0;
    syntax::SkipWhiteSpace(in, p, true);
    return syntax::ReadDigits(in, p, value, 12);
}

// Trusts /Length only when "endstream" follows the data it measures, and otherwise searches for
// that word. The caller must have set dictStart and dictEnd.
bool ObjectStore::LocateData(StreamSpan& span) {
    syntax::DocumentBytes bytes(file_);
    span.lengthRight = false;
    int32_t p = span.dictEnd;
    syntax::SkipWhiteSpace(bytes, p, true);
    if (!bytes.Matches(p, "stream")) return false;
    p += 6;
    // Takes CR LF, a lone LF or a lone CR as the line end after "stream".
    if (bytes.At(p) == '\r') ++p;
    if (bytes.At(p) == '\n') ++p;
    span.dataStart = p;
    int64_t length = syntax::NumberAfterKey(bytes, span.dictStart, "Length", span.dictEnd);
    int32_t at = syntax::FindKey(bytes, span.dictStart, "Length", span.dictEnd);
    // A key that is present without a direct number may hold a reference.
    if (length < 0 && at >= 0) {
        // An indirect length: its object in the file holds the number. (One
        // in an object stream is not read here: the cross-reference reader
        // locates streams before any object stream can be read.)
        const std::string ref = syntax::ReadReference(bytes, at);
        if (!ref.empty()) {
            const int64_t number = std::stoll(ref);
            int32_t position = xref_.Position(number);
            int64_t n = 0, g = 0;
            if (position >= 0 && syntax::ReadObjectHeader(bytes, position, n, g)) {
                syntax::SkipWhiteSpace(bytes, position, true);
                // Back to -1 after a failed read, so that a partly read number cannot pass for a
                // length and the search below takes over.
                if (!syntax::ReadDigits(bytes, position, length, 12)) length = -1;
            }
        }
    }
    // Written as a subtraction so that a huge length cannot overflow a sum; passing it also makes
    // the cast below exact.
    if (length >= 0 && length <= bytes.Size() - span.dataStart) {
        const int32_t end = span.dataStart + static_cast<int32_t>(length);
        int32_t q = end;
        syntax::SkipWhiteSpace(bytes, q);
        if (bytes.Matches(q, "endstream")) {
            span.dataEnd = end;
            span.lengthRight = true;
            return true;
        }
    }
    int32_t end = syntax::Find(file_, span.dataStart, bytes.Size(), "endstream");
    if (end < 0) return false;
    // Drops one line end before "endstream", LF first and then CR, so "AB\r\nendstream" leaves
    // "AB". The comparisons with dataStart keep empty data from ending before it starts.
    if (end > span.dataStart && bytes.At(end - 1) == '\n') --end;
    if (end > span.dataStart && bytes.At(end - 1) == '\r') --end;
    span.dataEnd = end;
    return true;
}

// Each step needs the one before: the header, then the dictionary's start, its end, and the data
// behind it. On false, span may be partly filled.
bool ObjectStore::LocateStream(int32_t position, StreamSpan& span) {
    syntax::DocumentBytes bytes(file_);
    if (!syntax::ReadObjectHeader(bytes, position, span.number, span.generation)) return false;
    span.dictStart = syntax::DictionaryAt(bytes, position);
    if (span.dictStart < 0) return false;
    span.dictEnd = syntax::DictionaryEnd(bytes, span.dictStart, Limit(bytes, span.dictStart, MaxDictionaryLength));
    return span.dictEnd >= 0 && LocateData(span);
}

bool ObjectStore::RawStream(int64_t number, std::string& dictionary, std::string& data) {
    const int32_t position = xref_.Position(number);
    StreamSpan span;
    if (position < 0 || !LocateStream(position, span)) return false;
    syntax::DocumentBytes bytes(file_);
    dictionary = bytes.Text(span.dictStart, span.dictEnd);
    data = bytes.Text(span.dataStart, span.dataEnd);
    return true;
}

// Decryption comes before decoding, because encryption is applied to the already filtered bytes.
// On false, data may hold raw or half-processed bytes and must not be used.
bool ObjectStore::StreamData(int64_t number, std::string& data) {
    std::string dictionary;
    syntax::Entries entries;
    if (!RawStream(number, dictionary, data)) return false;
    if (security_.IsOpen()) {
        std::string plain;
        if (!security_.DecryptStream(data, number, Generation(number), plain)) return false;
        data.swap(plain);
    }
    return syntax::ReadDictionary(dictionary, entries) && syntax::DecodeStream(entries, data);
}

// A failure is kept as a null entry, so a broken stream is tried only once. Entries are never
// removed, so the pointer stays good as long as the store lives.
const ObjectStream* ObjectStore::ObjectStreamOf(int64_t number) {
    auto it = streams_.find(number);
    if (it == streams_.end()) {
        auto stream = std::make_unique<ObjectStream>();
        if (!ReadObjectStream(number, *stream)) stream.reset();
        it = streams_.emplace(number, std::move(stream)).first;
    }
    return it->second.get();
}

const std::string* ObjectStore::Member(int64_t number) {
    auto entry = xref_.entries.find(number);
    if (entry == xref_.entries.end() || entry->second.kind != XrefEntry::InStream) return nullptr;
    // For an entry of kind InStream, offset holds the number of the object stream, not a file
    // position.
    const ObjectStream* stream = ObjectStreamOf(entry->second.offset);
    if (!stream) return nullptr;
    // Should a number stand twice in the stream, the first one wins.
    for (const auto& [member, text] : stream->members)
        if (member == number) return &text;
    return nullptr;
}

bool ObjectStore::ReadObjectStream(int64_t number, ObjectStream& stream) {
    stream.members.clear();
    const int32_t position = xref_.Position(number);
    StreamSpan span;
    if (position < 0 || !LocateStream(position, span)) return false;
    syntax::DocumentBytes bytes(file_);
    syntax::Entries dictionary;
    if (!syntax::ReadDictionary(bytes.Text(span.dictStart, span.dictEnd), dictionary)) return false;
    const std::string* type = syntax::Find(dictionary, "Type");
    if (!type || *type != "/ObjStm") return false;
    const int64_t count = syntax::NumberAfterKey(bytes, span.dictStart, "N", span.dictEnd);
    const int64_t first = syntax::NumberAfterKey(bytes, span.dictStart, "First", span.dictEnd);
    std::string data = bytes.Text(span.dataStart, span.dataEnd);
    if (security_.IsOpen()) {
        std::string plain;
        // The key numbers come from the header as read in the file.
        if (!security_.DecryptStream(data, span.number, span.generation, plain)) return false;
        data.swap(plain);
    }
    // The order matters: /First counts bytes of the decoded data, so it can be compared with the
    // size only after DecodeStream, and negative values are refused before the cast.
    if (count < 0 || first < 0 || !syntax::DecodeStream(dictionary, data) ||
        static_cast<std::size_t>(first) > data.size())
        return false;
    // The head: count pairs of object number and offset after /First, as tokens.
    std::vector<std::pair<int64_t, int64_t>> head;
    // Cut at /First, so that reading pairs cannot run on into the members' bytes.
    syntax::TextBytes in(std::string_view(data).substr(0, static_cast<std::size_t>(first)));
    std::size_t at = 0;
    auto number_ = [&](int64_t& value) {
        syntax::SkipWhiteSpace(in, at, true);
        return syntax::ReadDigits(in, at, value, 12) && syntax::TokenEndsAt(in, at);
    };
    // count comes from the file and nothing is reserved for it: an exaggerated one fails at the
    // first missing pair.
    for (int64_t i = 0; i < count; ++i) {
        int64_t objectNumber = 0, offset = 0;
        if (!number_(objectNumber) || !number_(offset) || static_cast<std::size_t>(first + offset) > data.size())
            return false;
        // Offsets are kept from the start of data: with /First 20, offset 12 becomes 32.
        head.push_back({objectNumber, first + offset});
    }
    for (std::size_t i = 0; i < head.size(); ++i) {
        // A member ends where the next one in the head begins, the last at the end of data. Starts
        // 20 and 32 in 50 bytes give [20, 32) and [32, 50). Where offsets do not rise, end is not
        // above start and the member's text is empty.
        const std::size_t end = i + 1 < head.size() ? static_cast<std::size_t>(head[i + 1].second) : data.size();
        const std::size_t start = static_cast<std::size_t>(head[i].second);
        stream.members.push_back({head[i].first, end > start ? data.substr(start, end - start) : std::string()});
    }
    return true;
}
