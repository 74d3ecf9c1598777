#include "document/StandardSecurity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/Crypto.h"
#include "syntax/Scanner.h"

namespace crypto = platform::crypto;

namespace {

// The padding that stands in for the password (all of it for the empty one).
const unsigned char PasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                           0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                           0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::string Padding() { return std::string(reinterpret_cast<const char*>(PasswordPadding), 32); }

// An /Encrypt dictionary is short: a longer one is taken as broken.
constexpr int32_t MaxEncryptLength = 1 << 16;
constexpr int MaxDepth = 32;

// ------------------------------------------------------------- a small parser

bool IsSpace(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool IsDelim(unsigned char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A direct object of the dictionaries read here.
struct Value {
    enum Kind { Null, Bool, Number, String, Name, Array, Dict, Ref, Keyword } kind = Null;
    double number = 0;
    bool boolean = false;
    std::string text;  // String, Name (no slash), Keyword
    std::vector<Value> items;      // Array: the items; Dict: the values
    std::vector<std::string> keys;  // Dict: the keys, in step with items
    const Value* Get(const std::string& key) const {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return &items[i];
        return nullptr;
    }
};

class Parser {
public:
    explicit Parser(const std::string& text, std::size_t at = 0) : s_(text), at_(at) {}
    std::size_t At() const { return at_; }

    void SkipSpace() {
        while (at_ < s_.size()) {
            unsigned char c = s_[at_];
            if (IsSpace(c)) {
                ++at_;
            } else if (c == '%') {
                while (at_ < s_.size() && s_[at_] != '\n' && s_[at_] != '\r') ++at_;
            } else {
                break;
            }
        }
    }

    // The object at the current position; false when it is cut off or unreadable.
    bool Read(Value& v, int depth = 0) {
        if (depth > MaxDepth) return false;
        SkipSpace();
        if (at_ >= s_.size()) return false;
        unsigned char c = s_[at_];
        if (c == '<' && Peek(1) == '<') return ReadDict(v, depth);
        if (c == '<') return ReadHex(v);
        if (c == '(') return ReadLiteral(v);
        if (c == '[') return ReadArray(v, depth);
        if (c == '/') {
            v.kind = Value::Name;
            v.text = ReadName();
            return true;
        }
        if (c == ']' || c == '>' || c == ')' || c == '{' || c == '}') return false;
        std::string token = ReadRegular();
        if (token.empty()) return false;
        if (token == "true" || token == "false") {
            v.kind = Value::Bool;
            v.boolean = token == "true";
            return true;
        }
        if (token == "null") {
            v.kind = Value::Null;
            return true;
        }
        char* end = nullptr;
        double number = std::strtod(token.c_str(), &end);
        if (end && *end == 0 && token.find_first_of("0123456789") != std::string::npos &&
            token.find_first_of("eExXnNiI") == std::string::npos) {
            v.kind = Value::Number;
            v.number = number;
            // "N G R": a reference.
            std::size_t back = at_;
            SkipSpace();
            std::string second = ReadRegular();
            SkipSpace();
            std::string third = ReadRegular();
            if (!second.empty() && second.size() <= 10 && second.find_first_not_of("0123456789") == std::string::npos &&
                third == "R" && token.size() <= 10 && token.find_first_not_of("0123456789") == std::string::npos) {
                v.kind = Value::Ref;
                v.text = token + " " + second + " R";
                return true;
            }
            at_ = back;
            return true;
        }
        v.kind = Value::Keyword;
        v.text = token;
        return true;
    }

    // A literal string at "(": the bytes it stands for, escapes resolved.
    bool ReadLiteral(Value& v) {
        v.kind = Value::String;
        v.text.clear();
        int nesting = 0;
        ++at_;
        while (at_ < s_.size()) {
            char c = s_[at_++];
            if (c == '(') {
                ++nesting;
            } else if (c == ')') {
                if (nesting-- == 0) return true;
            } else if (c == '\r') {
                // An end of line stands for a line feed, whichever it was.
                if (at_ < s_.size() && s_[at_] == '\n') ++at_;
                c = '\n';
            } else if (c == '\\') {
                if (at_ >= s_.size()) return false;
                char e = s_[at_++];
                switch (e) {
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case '\r':
                        if (at_ < s_.size() && s_[at_] == '\n') ++at_;
                        continue;
                    case '\n': continue;
                    default:
                        if (e >= '0' && e <= '7') {
                            int value = e - '0';
                            for (int i = 0; i < 2 && at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '7'; ++i)
                                value = value * 8 + (s_[at_++] - '0');
                            c = static_cast<char>(value & 0xFF);
                        } else {
                            c = e;
                        }
                }
            }
            v.text += c;
        }
        return false;
    }

    bool ReadHex(Value& v) {
        v.kind = Value::String;
        v.text.clear();
        ++at_;
        int high = -1;
        while (at_ < s_.size()) {
            unsigned char c = s_[at_++];
            if (c == '>') {
                if (high >= 0) v.text += static_cast<char>(high << 4);
                return true;
            }
            if (IsSpace(c)) continue;
            int h = HexValue(c);
            if (h < 0) return false;
            if (high < 0) {
                high = h;
            } else {
                v.text += static_cast<char>((high << 4) | h);
                high = -1;
            }
        }
        return false;
    }

private:
    int Peek(std::size_t ahead) const {
        return at_ + ahead < s_.size() ? static_cast<unsigned char>(s_[at_ + ahead]) : -1;
    }

    std::string ReadRegular() {
        std::size_t start = at_;
        while (at_ < s_.size() && !IsSpace(s_[at_]) && !IsDelim(s_[at_])) ++at_;
        return s_.substr(start, at_ - start);
    }

    std::string ReadName() {
        ++at_;
        std::string raw = ReadRegular();
        std::string name;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '#' && i + 2 < raw.size() + 0 && HexValue(raw[i + 1]) >= 0 && HexValue(raw[i + 2]) >= 0) {
                name += static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
                i += 2;
            } else {
                name += raw[i];
            }
        }
        return name;
    }

    bool ReadArray(Value& v, int depth) {
        v.kind = Value::Array;
        ++at_;
        for (;;) {
            SkipSpace();
            if (at_ >= s_.size()) return false;
            if (s_[at_] == ']') {
                ++at_;
                return true;
            }
            Value item;
            if (!Read(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
        }
    }

    bool ReadDict(Value& v, int depth) {
        v.kind = Value::Dict;
        at_ += 2;
        for (;;) {
            SkipSpace();
            if (at_ >= s_.size()) return false;
            if (s_[at_] == '>' && Peek(1) == '>') {
                at_ += 2;
                return true;
            }
            if (s_[at_] != '/') return false;
            std::string key = ReadName();
            Value value;
            if (!Read(value, depth + 1)) return false;
            v.keys.push_back(std::move(key));
            v.items.push_back(std::move(value));
        }
    }

    const std::string& s_;
    std::size_t at_;
};

// ------------------------------------------------------------- the dictionary

bool IntegerOf(const Value* v, int64_t& out) {
    if (!v || v->kind != Value::Number || v->number != std::floor(v->number) || std::fabs(v->number) > 1e12)
        return false;
    out = static_cast<int64_t>(v->number);
    return true;
}

bool StringOf(const Value* v, std::string& out) {
    if (!v || v->kind != Value::String) return false;
    out = v->text;
    return true;
}

std::string NameOf(const Value* v) { return v && v->kind == Value::Name ? v->text : std::string(); }

// The method of the crypt filter that /StmF or /StrF names.
bool FilterMethod(const Value& dict, const char* key, CryptMethod& method) {
    const std::string name = dict.Get(key) ? NameOf(dict.Get(key)) : "Identity";
    if (name.empty()) return false;
    if (name == "Identity") {
        method = CryptMethod::Identity;
        return true;
    }
    const Value* cf = dict.Get("CF");
    const Value* filter = cf && cf->kind == Value::Dict ? cf->Get(name) : nullptr;
    if (!filter || filter->kind != Value::Dict) return false;
    const std::string cfm = filter->Get("CFM") ? NameOf(filter->Get("CFM")) : "None";
    if (cfm == "V2") method = CryptMethod::Rc4;
    else if (cfm == "AESV2") method = CryptMethod::AesV2;
    else if (cfm == "AESV3") method = CryptMethod::AesV3;
    else if (cfm == "None") method = CryptMethod::Identity;
    else return false;
    return true;
}

std::string Le32(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The hash of a password and salt of revision 6 (for the user password, with
// no /U data after it): SHA-256 first, then rounds of AES-128 and SHA-2 until
// the last byte of a round's data allows an end.
std::string HashR6(const std::string& password, const std::string& salt) {
    std::string k = crypto::Sha256(password + salt);
    for (int round = 0;; ++round) {
        std::string k1;
        const std::string unit = password + k;
        k1.reserve(unit.size() * 64);
        for (int i = 0; i < 64; ++i) k1 += unit;
        const std::string e = crypto::AesCbcEncrypt(k.substr(0, 16), k.substr(16, 16), k1);
        int sum = 0;
        for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
        switch (sum % 3) {
            case 0: k = crypto::Sha256(e); break;
            case 1: k = crypto::Sha384(e); break;
            default: k = crypto::Sha512(e); break;
        }
        if (round >= 63 && static_cast<unsigned char>(e.back()) <= round + 1 - 32) break;
    }
    return k.substr(0, 32);
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2 + 2);
    out += '<';
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    out += '>';
    return out;
}

bool StartsWord(const std::string& s, std::size_t at, const char* word) {
    const std::size_t n = std::strlen(word);
    if (s.compare(at, n, word) != 0) return false;
    return at + n >= s.size() || IsSpace(s[at + n]) || IsDelim(s[at + n]);
}

}  // namespace

// ------------------------------------------------------------- facts

SecurityOutcome ParseEncryptDictionary(const std::string& dictText, const std::string& idText, EncryptFacts& facts) {
    facts = EncryptFacts();
    Value dict;
    Parser parser(dictText);
    if (!parser.Read(dict) || dict.kind != Value::Dict) return SecurityOutcome::Broken;
    facts.filter = NameOf(dict.Get("Filter"));
    if (facts.filter != "Standard")
        return facts.filter.empty() ? SecurityOutcome::Broken : SecurityOutcome::NotStandard;

    int64_t v = 0, r = 0, length = 40, p = 0;
    if (dict.Get("V") && !IntegerOf(dict.Get("V"), v)) return SecurityOutcome::Broken;
    if (!IntegerOf(dict.Get("R"), r)) return SecurityOutcome::Broken;
    facts.v = static_cast<int>(std::clamp<int64_t>(v, -1, 99));
    facts.r = static_cast<int>(std::clamp<int64_t>(r, -1, 99));
    const bool known = (facts.r == 2 && (facts.v == 1 || facts.v == 2)) ||
                       (facts.r == 3 && (facts.v == 1 || facts.v == 2)) || (facts.r == 4 && facts.v == 4) ||
                       ((facts.r == 5 || facts.r == 6) && facts.v == 5);
    if (!known) return SecurityOutcome::UnknownRevision;

    if (!StringOf(dict.Get("O"), facts.o) || !StringOf(dict.Get("U"), facts.u) || !IntegerOf(dict.Get("P"), p))
        return SecurityOutcome::Broken;
    // /P is a 32-bit field; some writers give it unsigned.
    facts.p = static_cast<uint32_t>(p);
    if (const Value* em = dict.Get("EncryptMetadata"))
        facts.encryptMetadata = !(em->kind == Value::Bool && !em->boolean);
    StringOf(dict.Get("Perms"), facts.perms);

    if (facts.r <= 4) {
        if (facts.o.size() < 32 || facts.u.size() < 32) return SecurityOutcome::Broken;
        if (dict.Get("Length") && !IntegerOf(dict.Get("Length"), length)) return SecurityOutcome::Broken;
        if (facts.v == 4 && !dict.Get("Length")) length = 128;
        if (facts.r == 2) length = 40;
        if (length < 40 || length > 128 || length % 8 != 0) return SecurityOutcome::Broken;
        facts.keyLength = static_cast<int>(length / 8);
        if (facts.v == 4) {
            if (!FilterMethod(dict, "StmF", facts.streams) || !FilterMethod(dict, "StrF", facts.strings))
                return SecurityOutcome::Broken;
            if (facts.streams == CryptMethod::AesV3 || facts.strings == CryptMethod::AesV3)
                return SecurityOutcome::Broken;
            if (facts.streams == CryptMethod::AesV2 || facts.strings == CryptMethod::AesV2) facts.keyLength = 16;
        } else {
            facts.streams = facts.strings = CryptMethod::Rc4;
        }
    } else {
        if (!StringOf(dict.Get("UE"), facts.ue) || facts.u.size() < 48 || facts.ue.size() < 32)
            return SecurityOutcome::Broken;
        StringOf(dict.Get("OE"), facts.oe);
        facts.keyLength = 32;
        if (!FilterMethod(dict, "StmF", facts.streams) || !FilterMethod(dict, "StrF", facts.strings))
            return SecurityOutcome::Broken;
        for (CryptMethod m : {facts.streams, facts.strings})
            if (m != CryptMethod::AesV3 && m != CryptMethod::Identity) return SecurityOutcome::Broken;
    }

    if (!idText.empty()) {
        Value id;
        Parser idParser(idText);
        if (idParser.Read(id) && id.kind == Value::Array && !id.items.empty()) StringOf(&id.items[0], facts.id0);
    }
    return SecurityOutcome::Opened;
}

std::string EncryptDictionaryText(FileAccess& file, const XrefDocument& doc, const std::string& encryptValue) {
    if (encryptValue.rfind("<<", 0) == 0) return encryptValue;
    int64_t number = -1, generation = -1;
    {
        Value ref;
        Parser parser(encryptValue);
        // A reference's numbers have 10 digits at most: stoll cannot overflow.
        if (!parser.Read(ref) || ref.kind != Value::Ref) return std::string();
        number = std::stoll(ref.text);
        generation = std::stoll(ref.text.substr(ref.text.find(' ') + 1));
    }
    auto it = doc.entries.find(number);
    // The encryption dictionary is never inside an object stream: it is read
    // before any stream can be decrypted.
    if (it == doc.entries.end() || it->second.kind != XrefEntry::InFile || it->second.generation != generation)
        return std::string();
    const int32_t position = doc.Position(number);
    if (position < 0) return std::string();
    scan::Bytes bytes(file);
    int32_t at = position;
    int64_t n = -1, g = -1;
    if (!scan::ReadObjectHeader(bytes, at, n, g) || n != number || g != generation) return std::string();
    return scan::ReadComposite(bytes, at, MaxEncryptLength);
}

SecurityOutcome OpenDocumentSecurity(FileAccess& file, const XrefDocument& doc, StandardSecurity& security) {
    security = StandardSecurity();
    const std::string dict = EncryptDictionaryText(file, doc, doc.trailer.encryptValue);
    EncryptFacts facts;
    const SecurityOutcome parsed = ParseEncryptDictionary(dict, doc.trailer.id, facts);
    return parsed == SecurityOutcome::Opened ? security.Open(facts) : parsed;
}

const char* SecurityOutcomeText(SecurityOutcome outcome) {
    switch (outcome) {
        case SecurityOutcome::Opened: return "opened with the empty user password";
        case SecurityOutcome::NotStandard: return "not the standard security handler";
        case SecurityOutcome::UnknownRevision: return "unknown security handler revision";
        case SecurityOutcome::NeedsPassword: return "a user password is needed";
        case SecurityOutcome::Broken: return "the encryption dictionary is broken";
    }
    return "";
}

// ------------------------------------------------------------- keys

SecurityOutcome StandardSecurity::Open(const EncryptFacts& facts) {
    open_ = false;
    facts_ = facts;
    fileKey_.clear();
    if (facts.r >= 2 && facts.r <= 4) {
        const std::size_t n = static_cast<std::size_t>(facts.keyLength);
        std::string input = Padding() + facts.o.substr(0, 32) + Le32(facts.p) + facts.id0;
        if (facts.r >= 4 && !facts.encryptMetadata) input += std::string(4, '\xFF');
        std::string hash = crypto::Md5(input);
        if (facts.r >= 3)
            for (int i = 0; i < 50; ++i) hash = crypto::Md5(hash.substr(0, n));
        const std::string key = hash.substr(0, n);
        bool matches = false;
        if (facts.r == 2) {
            matches = crypto::Rc4(key, Padding()) == facts.u.substr(0, 32);
        } else {
            std::string x = crypto::Rc4(key, crypto::Md5(Padding() + facts.id0));
            for (int i = 1; i <= 19; ++i) {
                std::string k = key;
                for (char& c : k) c = static_cast<char>(c ^ i);
                x = crypto::Rc4(k, x);
            }
            matches = x == facts.u.substr(0, 16);
        }
        if (!matches) return SecurityOutcome::NeedsPassword;
        fileKey_ = key;
    } else if (facts.r == 5 || facts.r == 6) {
        const std::string validationSalt = facts.u.substr(32, 8), keySalt = facts.u.substr(40, 8);
        auto hash = [&](const std::string& salt) {
            return facts.r == 5 ? crypto::Sha256(salt) : HashR6(std::string(), salt);
        };
        if (hash(validationSalt) != facts.u.substr(0, 32)) return SecurityOutcome::NeedsPassword;
        fileKey_ = crypto::AesCbcDecrypt(hash(keySalt), std::string(16, '\0'), facts.ue.substr(0, 32));
    } else {
        return SecurityOutcome::UnknownRevision;
    }
    open_ = true;
    return SecurityOutcome::Opened;
}

std::string StandardSecurity::ObjectKey(int64_t number, int64_t generation, CryptMethod method) const {
    if (method == CryptMethod::AesV3) return fileKey_;
    std::string input = fileKey_;
    for (int i = 0; i < 3; ++i) input += static_cast<char>((number >> (8 * i)) & 0xFF);
    for (int i = 0; i < 2; ++i) input += static_cast<char>((generation >> (8 * i)) & 0xFF);
    if (method == CryptMethod::AesV2) input += "sAlT";
    return crypto::Md5(input).substr(0, std::min<std::size_t>(fileKey_.size() + 5, 16));
}

std::string StandardSecurity::Encrypt(const std::string& data, int64_t number, int64_t generation,
                                      CryptMethod method) const {
    if (!open_ || method == CryptMethod::Identity) return data;
    const std::string key = ObjectKey(number, generation, method);
    if (method == CryptMethod::Rc4) return crypto::Rc4(key, data);
    const std::string iv = crypto::RandomBytes(16);
    const std::size_t pad = 16 - data.size() % 16;
    return iv + crypto::AesCbcEncrypt(key, iv, data + std::string(pad, static_cast<char>(pad)));
}

std::string StandardSecurity::EncryptString(const std::string& data, int64_t number, int64_t generation) const {
    return Encrypt(data, number, generation, facts_.strings);
}

std::string StandardSecurity::EncryptStream(const std::string& data, int64_t number, int64_t generation) const {
    return Encrypt(data, number, generation, facts_.streams);
}

bool StandardSecurity::DecryptStream(const std::string& data, int64_t number, int64_t generation,
                                     std::string& plain) const {
    return Decrypt(data, number, generation, facts_.streams, plain);
}

bool StandardSecurity::DecryptString(const std::string& data, int64_t number, int64_t generation,
                                     std::string& plain) const {
    return Decrypt(data, number, generation, facts_.strings, plain);
}

bool StandardSecurity::Decrypt(const std::string& data, int64_t number, int64_t generation, CryptMethod method,
                               std::string& plain) const {
    if (!open_ || method == CryptMethod::Identity) {
        plain = data;
        return true;
    }
    const std::string key = ObjectKey(number, generation, method);
    if (method == CryptMethod::Rc4) {
        plain = crypto::Rc4(key, data);
        return true;
    }
    if (data.size() < 32 || data.size() % 16 != 0) return false;
    plain = crypto::AesCbcDecrypt(key, data.substr(0, 16), data.substr(16));
    const std::size_t pad = static_cast<unsigned char>(plain.back());
    if (pad < 1 || pad > 16 || pad > plain.size()) return false;
    plain.resize(plain.size() - pad);
    return true;
}

// ------------------------------------------------------------- objects

std::string StandardSecurity::EncryptObjectBody(const std::string& body, int64_t number, int64_t generation) const {
    if (!open_) return body;
    std::string out;
    out.reserve(body.size() + 64);
    std::size_t at = 0;
    int depth = 0;  // of dictionaries and arrays
    // Where the top dictionary's direct /Length value stands in out, and its value.
    std::size_t lengthAt = std::string::npos, lengthSize = 0;
    int64_t length = -1;
    bool afterLengthKey = false;
    while (at < body.size()) {
        const unsigned char c = body[at];
        if (IsSpace(c)) {
            out += body[at++];
            continue;
        }
        if (c == '%') {
            while (at < body.size() && body[at] != '\n' && body[at] != '\r') out += body[at++];
            continue;
        }
        if (c == '(' || (c == '<' && (at + 1 >= body.size() || body[at + 1] != '<'))) {
            Parser parser(body, at);
            Value s;
            const bool read = c == '(' ? parser.ReadLiteral(s) : parser.ReadHex(s);
            if (!read) return out + body.substr(at);  // an unclosed string: the rest as it is
            out += Hex(EncryptString(s.text, number, generation));
            at = parser.At();
            afterLengthKey = false;
            continue;
        }
        if (c == '<' || c == '[') {
            const std::size_t n = c == '<' ? 2 : 1;
            out.append(body, at, n);
            at += n;
            ++depth;
            afterLengthKey = false;
            continue;
        }
        if (c == '>' || c == ']') {
            const std::size_t n = c == '>' && at + 1 < body.size() && body[at + 1] == '>' ? 2 : 1;
            out.append(body, at, n);
            at += n;
            --depth;
            afterLengthKey = false;
            continue;
        }
        if (c == '/') {
            std::size_t start = at++;
            while (at < body.size() && !IsSpace(body[at]) && !IsDelim(body[at])) ++at;
            const std::string name = body.substr(start, at - start);
            out += name;
            afterLengthKey = depth == 1 && name == "/Length";
            continue;
        }
        // A regular token: a number, a keyword, or "stream".
        std::size_t start = at;
        while (at < body.size() && !IsSpace(body[at]) && !IsDelim(body[at])) ++at;
        if (at == start) {  // a stray delimiter: kept
            out += body[at++];
            continue;
        }
        const std::string token = body.substr(start, at - start);
        if (afterLengthKey && token.find_first_not_of("0123456789") == std::string::npos && token.size() < 12) {
            lengthAt = out.size();
            lengthSize = token.size();
            length = std::stoll(token);
            // "N G R" is no direct length.
            std::size_t look = at;
            while (look < body.size() && IsSpace(body[look])) ++look;
            std::size_t g = look;
            while (look < body.size() && body[look] >= '0' && body[look] <= '9') ++look;
            if (look > g) {
                while (look < body.size() && IsSpace(body[look])) ++look;
                if (StartsWord(body, look, "R")) lengthAt = std::string::npos, length = -1;
            }
        }
        afterLengthKey = false;
        if (token == "endobj") return out + body.substr(start);
        if (token != "stream" || depth != 0) {
            out += token;
            continue;
        }
        // The data begins after the end of line that follows "stream".
        std::size_t dataStart = at;
        if (dataStart < body.size() && body[dataStart] == '\r') ++dataStart;
        if (dataStart < body.size() && body[dataStart] == '\n') ++dataStart;
        std::size_t dataEnd;
        if (length >= 0 && dataStart + static_cast<std::size_t>(length) <= body.size()) {
            dataEnd = dataStart + static_cast<std::size_t>(length);
        } else {
            dataEnd = body.find("endstream", dataStart);
            if (dataEnd == std::string::npos) dataEnd = body.size();
            if (dataEnd > dataStart && body[dataEnd - 1] == '\n') --dataEnd;
            if (dataEnd > dataStart && body[dataEnd - 1] == '\r') --dataEnd;
        }
        const std::string data = EncryptStream(body.substr(dataStart, dataEnd - dataStart), number, generation);
        if (lengthAt != std::string::npos)
            out.replace(lengthAt, lengthSize, std::to_string(data.size()));
        out += "stream\n" + data;
        // After the data: what followed it (the end of line, "endstream")
        // as it was, with an end of line before "endstream" for sure.
        std::string rest = body.substr(dataEnd);
        if (rest.empty() || (rest[0] != '\n' && rest[0] != '\r')) out += '\n';
        return out + rest;
    }
    return out;
}

std::string StandardSecurity::DecryptStrings(const std::string& text, int64_t number, int64_t generation) const {
    if (!open_) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = text[at];
        if (c == '%') {
            while (at < text.size() && text[at] != '\n' && text[at] != '\r') out += text[at++];
            continue;
        }
        if (c == '<' && at + 1 < text.size() && text[at + 1] == '<') {
            out += "<<";
            at += 2;
            continue;
        }
        if (c != '(' && c != '<') {
            out += text[at++];  // names cannot hold '(' or '<': any other byte is copied
            continue;
        }
        Parser parser(text, at);
        Value s;
        const bool read = c == '(' ? parser.ReadLiteral(s) : parser.ReadHex(s);
        if (!read) return out + text.substr(at);  // an unclosed string: the rest as it is
        std::string plain;
        if (DecryptString(s.text, number, generation, plain))
            out += Hex(plain);
        else
            out.append(text, at, parser.At() - at);
        at = parser.At();
    }
    return out;
}

std::string StandardSecurity::EncryptObjectText(const std::string& text) const {
    if (!open_) return text;
    std::size_t at = 0;
    while (at < text.size() && IsSpace(text[at])) ++at;
    // "N G obj"
    Parser parser(text, at);
    Value n, g, keyword;
    if (!parser.Read(n) || n.kind != Value::Number) return text;
    if (!parser.Read(g) || g.kind != Value::Number) return text;
    if (!parser.Read(keyword) || keyword.kind != Value::Keyword || keyword.text != "obj") return text;
    const std::size_t bodyStart = parser.At();
    return text.substr(0, bodyStart) +
           EncryptObjectBody(text.substr(bodyStart), static_cast<int64_t>(n.number), static_cast<int64_t>(g.number));
}
