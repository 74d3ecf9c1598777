// The security handler's algorithms over the platform's digests and ciphers
// (Crypto.h). Object texts are encrypted token by token through the one lexer:
// strings come out as hex strings, and a direct /Length follows the new data.
#include "document/StandardSecurity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/Crypto.h"
#include "syntax/Lexer.h"
#include "syntax/Object.h"

namespace crypto = platform::crypto;

namespace {

// The padding that stands in for the password (all of it for the empty one).
const unsigned char PasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                           0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                           0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

std::string Padding() { return std::string(reinterpret_cast<const char*>(PasswordPadding), 32); }

// ------------------------------------------------------------- the dictionary

bool IntegerOf(const syntax::Object* v, int64_t& out) {
    if (!v || v->kind != syntax::Object::Number || v->number != std::floor(v->number) || std::fabs(v->number) > 1e12)
        return false;
    out = static_cast<int64_t>(v->number);
    return true;
}

bool StringOf(const syntax::Object* v, std::string& out) {
    if (!v || v->kind != syntax::Object::String) return false;
    out = v->text;
    return true;
}

std::string NameOf(const syntax::Object* v) { return v && v->kind == syntax::Object::Name ? v->text : std::string(); }

// The method of the crypt filter that /StmF or /StrF names.
bool FilterMethod(const syntax::Object& dict, const char* key, CryptMethod& method) {
    const std::string name = dict.Get(key) ? NameOf(dict.Get(key)) : "Identity";
    if (name.empty()) return false;
    if (name == "Identity") {
        method = CryptMethod::Identity;
        return true;
    }
    const syntax::Object* cf = dict.Get("CF");
    const syntax::Object* filter = cf && cf->kind == syntax::Object::Dictionary ? cf->Get(name) : nullptr;
    if (!filter || filter->kind != syntax::Object::Dictionary) return false;
    const std::string cfm = filter->Get("CFM") ? NameOf(filter->Get("CFM")) : "None";
    if (cfm == "V2")
        method = CryptMethod::Rc4;
    else if (cfm == "AESV2")
        method = CryptMethod::AesV2;
    else if (cfm == "AESV3")
        method = CryptMethod::AesV3;
    else if (cfm == "None")
        method = CryptMethod::Identity;
    else
        return false;
    return true;
}

std::string Le32(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The hash of a password and salt of revision 6, udata being /U's 48 bytes
// for the owner password and nothing for the user password: SHA-256 first,
// then rounds of AES-128 and SHA-2 until the last byte of a round's data
// allows an end.
std::string HashR6(const std::string& password, const std::string& salt, const std::string& udata) {
    std::string k = crypto::Sha256(password + salt + udata);
    for (int round = 0;; ++round) {
        std::string k1;
        const std::string unit = password + k + udata;
        k1.reserve(unit.size() * 64);
        for (int i = 0; i < 64; ++i) k1 += unit;
        const std::string e = crypto::AesCbcEncrypt(k.substr(0, 16), k.substr(16, 16), k1);
        int sum = 0;
        for (int i = 0; i < 16; ++i) sum += static_cast<unsigned char>(e[i]);
        switch (sum % 3) {
        case 0:
            k = crypto::Sha256(e);
            break;
        case 1:
            k = crypto::Sha384(e);
            break;
        default:
            k = crypto::Sha512(e);
            break;
        }
        if (round >= 63 && static_cast<unsigned char>(e.back()) <= round + 1 - 32) break;
    }
    return k.substr(0, 32);
}

// ------------------------------------------------------------- revisions 2 to 4

// The file key that a password (padded to 32 bytes) gives.
std::string FileKeyR2to4(const EncryptFacts& facts, const std::string& padded) {
    const std::size_t n = static_cast<std::size_t>(facts.keyLength);
    std::string input = padded + facts.o.substr(0, 32) + Le32(facts.p) + facts.id0;
    if (facts.r >= 4 && !facts.encryptMetadata) input += std::string(4, '\xFF');
    std::string hash = crypto::Md5(input);
    if (facts.r >= 3)
        for (int i = 0; i < 50; ++i) hash = crypto::Md5(hash.substr(0, n));
    return hash.substr(0, n);
}

// RC4 of data with key, and for revision 3 and later 19 more passes with the
// key's bytes XORed with the pass's number (from first to last, or back).
std::string Rc4Passes(const EncryptFacts& facts, const std::string& key, std::string data, bool backwards) {
    if (facts.r == 2) return crypto::Rc4(key, data);
    for (int pass = 0; pass <= 19; ++pass) {
        std::string k = key;
        for (char& c : k) c = static_cast<char>(c ^ (backwards ? 19 - pass : pass));
        data = crypto::Rc4(k, data);
    }
    return data;
}

// Whether key is the file key: it must give /U (all of it for revision 2,
// its first 16 bytes after that).
bool UserEntryMatches(const EncryptFacts& facts, const std::string& key) {
    if (facts.r == 2) return crypto::Rc4(key, Padding()) == facts.u.substr(0, 32);
    return Rc4Passes(facts, key, crypto::Md5(Padding() + facts.id0), false) == facts.u.substr(0, 16);
}

// The user password (padded) that /O holds encrypted with the key of the
// padded owner password. The standard hashes that key 50 times more from
// revision 3 on, each time the whole digest; some writers (qpdf, Poppler)
// take only its first key-length bytes, which differs below 128 bits.
std::string UserPasswordFromOwner(const EncryptFacts& facts, const std::string& ownerPadded, bool wholeDigest) {
    const std::size_t n = facts.r == 2 ? 5 : static_cast<std::size_t>(facts.keyLength);
    std::string hash = crypto::Md5(ownerPadded);
    if (facts.r >= 3)
        for (int i = 0; i < 50; ++i) hash = crypto::Md5(wholeDigest ? hash : hash.substr(0, n));
    return Rc4Passes(facts, hash.substr(0, n), facts.o.substr(0, 32), true);
}

// Values given by reference: each is replaced by the object it names, down
// to levels of dictionaries (the encryption dictionary, /CF, a crypt
// filter). At most budget objects are read, so that references that lead in
// a circle end.
void ReadReferencedValues(syntax::Object& dict, const EncryptObjectReader& readObject, int levels, int& budget) {
    for (syntax::Object& value : dict.items) {
        while (value.kind == syntax::Object::Reference && budget > 0) {
            --budget;
            // "N G R", its numbers of 10 digits at most: stoll cannot overflow.
            const int64_t number = std::stoll(value.text);
            const int64_t generation = std::stoll(value.text.substr(value.text.find(' ') + 1));
            const std::string text = readObject(number, generation);
            syntax::Object read;
            std::size_t at = 0;
            if (text.empty() || !syntax::ReadObject(text, at, read)) break;
            value = std::move(read);
        }
        if (levels > 1 && value.kind == syntax::Object::Dictionary)
            ReadReferencedValues(value, readObject, levels - 1, budget);
    }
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

}  // namespace

// ------------------------------------------------------------- facts

SecurityOutcome ParseEncryptDictionary(const std::string& dictText, const std::string& idText, EncryptFacts& facts,
                                       const EncryptObjectReader& readObject) {
    facts = EncryptFacts();
    syntax::Object dict;
    std::size_t at = 0;
    if (!syntax::ReadObject(dictText, at, dict) || dict.kind != syntax::Object::Dictionary)
        return SecurityOutcome::Broken;
    // Readers take any value by reference, down to a crypt filter's.
    int budget = 64;
    if (readObject) ReadReferencedValues(dict, readObject, 3, budget);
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
    if (const syntax::Object* em = dict.Get("EncryptMetadata"))
        facts.encryptMetadata = !(em->kind == syntax::Object::Bool && !em->boolean);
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
        syntax::Object id;
        std::size_t idAt = 0;
        if (syntax::ReadObject(idText, idAt, id) && id.kind == syntax::Object::Array && !id.items.empty())
            StringOf(&id.items[0], facts.id0);
    }
    return SecurityOutcome::Opened;
}

const char* SecurityOutcomeText(SecurityOutcome outcome) {
    switch (outcome) {
    case SecurityOutcome::Opened:
        return "opened with the empty user password";
    case SecurityOutcome::NotStandard:
        return "not the standard security handler";
    case SecurityOutcome::UnknownRevision:
        return "unknown security handler revision";
    case SecurityOutcome::NeedsPassword:
        return "a user password is needed";
    case SecurityOutcome::Broken:
        return "the encryption dictionary is broken";
    }
    return "";
}

// ------------------------------------------------------------- keys

SecurityOutcome StandardSecurity::Open(const EncryptFacts& facts) {
    open_ = openedAsOwner_ = false;
    facts_ = facts;
    fileKey_.clear();
    if (facts.r >= 2 && facts.r <= 4) {
        // The empty password as the user password; then as the owner
        // password, whose key gives the user password from /O.
        fileKey_ = FileKeyR2to4(facts, Padding());
        if (!UserEntryMatches(facts, fileKey_)) {
            openedAsOwner_ = true;
            fileKey_ = FileKeyR2to4(facts, UserPasswordFromOwner(facts, Padding(), true));
            if (!UserEntryMatches(facts, fileKey_) && facts.r >= 3 && facts.keyLength < 16)
                fileKey_ = FileKeyR2to4(facts, UserPasswordFromOwner(facts, Padding(), false));
            if (!UserEntryMatches(facts, fileKey_)) {
                fileKey_.clear();
                openedAsOwner_ = false;
                return SecurityOutcome::NeedsPassword;
            }
        }
    } else if (facts.r == 5 || facts.r == 6) {
        // Each of /U and /O: a 32-byte hash, then a validation salt and a key
        // salt of 8 bytes each. The owner's hashes take /U's 48 bytes too.
        auto hash = [&](const std::string& salt, const std::string& udata) {
            return facts.r == 5 ? crypto::Sha256(salt + udata) : HashR6(std::string(), salt, udata);
        };
        const std::string zeroIv(16, '\0');
        if (hash(facts.u.substr(32, 8), std::string()) == facts.u.substr(0, 32)) {
            fileKey_ =
                crypto::AesCbcDecrypt(hash(facts.u.substr(40, 8), std::string()), zeroIv, facts.ue.substr(0, 32));
        } else {
            const std::string udata = facts.u.substr(0, 48);
            if (facts.o.size() < 48 || facts.oe.size() < 32 ||
                hash(facts.o.substr(32, 8), udata) != facts.o.substr(0, 32))
                return SecurityOutcome::NeedsPassword;
            openedAsOwner_ = true;
            fileKey_ = crypto::AesCbcDecrypt(hash(facts.o.substr(40, 8), udata), zeroIv, facts.oe.substr(0, 32));
        }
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

namespace {

// The bytes of a string token, literal or hex; false when it cannot be read
// (not closed, or a hex string with other bytes than hex digits).
bool StringBytes(std::string_view token, bool closed, std::string& bytes) {
    if (!closed) return false;
    return token[0] == '(' ? syntax::DecodeLiteralString(token, bytes)
                           : syntax::DecodeHexString(token, bytes, syntax::HexMode::Strict);
}

// Whether "N G R" stands at look in text: a length by reference is none.
bool ReferenceFollows(std::string_view text, std::size_t look) {
    auto space = [&](std::size_t i) {
        return i < text.size() && syntax::IsWhiteSpace(static_cast<unsigned char>(text[i]));
    };
    while (space(look)) ++look;
    const std::size_t digits = look;
    while (look < text.size() && syntax::IsDigit(text[look])) ++look;
    if (look == digits) return false;
    while (space(look)) ++look;
    return look < text.size() && text[look] == 'R' &&
           (look + 1 == text.size() || !syntax::IsRegular(static_cast<unsigned char>(text[look + 1])));
}

}  // namespace

std::string StandardSecurity::EncryptObjectBody(const std::string& body, int64_t number, int64_t generation) const {
    if (!open_) return body;
    std::string out;
    out.reserve(body.size() + 64);
    syntax::TextBytes in(body);
    std::size_t at = 0;
    int depth = 0;  // of dictionaries and arrays
    // Where the top dictionary's direct /Length value stands in out, and its value.
    std::size_t lengthAt = std::string::npos, lengthSize = 0;
    int64_t length = -1;
    bool afterLengthKey = false;
    syntax::Token token;
    for (;;) {
        // White space and comments are kept as they are.
        const std::size_t gap = at;
        syntax::SkipWhiteSpace(in, at, true);
        out.append(body, gap, at - gap);
        if (!syntax::NextToken(in, at, body.size(), token)) return out;
        const std::string_view text = std::string_view(body).substr(token.from, token.to - token.from);
        switch (token.kind) {
        case syntax::Token::String:
        case syntax::Token::HexString: {
            std::string bytes;
            if (!StringBytes(text, token.closed, bytes)) return out + body.substr(token.from);  // the rest as it is
            out += Hex(EncryptString(bytes, number, generation));
            afterLengthKey = false;
            continue;
        }
        case syntax::Token::DictOpen:
        case syntax::Token::ArrayOpen:
            ++depth;
            out += text;
            afterLengthKey = false;
            continue;
        case syntax::Token::DictClose:
        case syntax::Token::ArrayClose:
            --depth;
            out += text;
            afterLengthKey = false;
            continue;
        case syntax::Token::Name:
            out += text;
            afterLengthKey = depth == 1 && text == "/Length";
            continue;
        default:
            break;
        }
        if (!syntax::IsRegular(static_cast<unsigned char>(text[0]))) {
            // A stray delimiter: kept; a lone ">" ends a level as ">>" does.
            out += text;
            if (text == ">") --depth, afterLengthKey = false;
            continue;
        }
        // A regular token: a number, a keyword, or "stream".
        if (afterLengthKey && text.find_first_not_of("0123456789") == std::string_view::npos && text.size() < 12) {
            lengthAt = out.size();
            lengthSize = text.size();
            length = std::stoll(std::string(text));
            if (ReferenceFollows(body, token.to)) lengthAt = std::string::npos, length = -1;
        }
        afterLengthKey = false;
        if (text == "endobj") return out + body.substr(token.from);
        if (text != "stream" || depth != 0) {
            out += text;
            continue;
        }
        // The data begins after the end of line that follows "stream".
        std::size_t dataStart = token.to;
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
        if (lengthAt != std::string::npos) out.replace(lengthAt, lengthSize, std::to_string(data.size()));
        out += "stream\n" + data;
        // After the data: what followed it (the end of line, "endstream")
        // as it was, with an end of line before "endstream" for sure.
        std::string rest = body.substr(dataEnd);
        if (rest.empty() || (rest[0] != '\n' && rest[0] != '\r')) out += '\n';
        return out + rest;
    }
}

std::string StandardSecurity::DecryptStrings(const std::string& text, int64_t number, int64_t generation) const {
    if (!open_) return text;
    std::string out;
    out.reserve(text.size());
    syntax::TextBytes in(text);
    std::size_t at = 0;
    syntax::Token token;
    for (;;) {
        // Everything but strings is copied as it is: white space, comments, tokens.
        const std::size_t gap = at;
        const bool more = syntax::NextToken<false>(in, at, text.size(), token);
        if (!more) return out + text.substr(gap);
        if (token.kind != syntax::Token::String && token.kind != syntax::Token::HexString) {
            out.append(text, gap, at - gap);
            continue;
        }
        out.append(text, gap, token.from - gap);
        const std::string_view bytes = std::string_view(text).substr(token.from, token.to - token.from);
        std::string encrypted, plain;
        if (!StringBytes(bytes, token.closed, encrypted)) return out + text.substr(token.from);  // the rest as it is
        if (DecryptString(encrypted, number, generation, plain))
            out += Hex(plain);
        else
            out += bytes;
    }
}

std::string StandardSecurity::EncryptObjectText(const std::string& text) const {
    if (!open_) return text;
    // "N G obj"
    std::size_t at = 0;
    syntax::Object n, g, keyword;
    if (!syntax::ReadObject(text, at, n) || n.kind != syntax::Object::Number) return text;
    if (!syntax::ReadObject(text, at, g) || g.kind != syntax::Object::Number) return text;
    if (!syntax::ReadObject(text, at, keyword) || keyword.kind != syntax::Object::Keyword || keyword.text != "obj")
        return text;
    return text.substr(0, at) +
           EncryptObjectBody(text.substr(at), static_cast<int64_t>(n.number), static_cast<int64_t>(g.number));
}
