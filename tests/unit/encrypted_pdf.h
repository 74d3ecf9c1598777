#pragma once

// A one-page document with one picture, encrypted here with RC4 or AES-128
// (revisions 2 to 4) for a user password and an owner password of the test's
// choosing, after the standard's algorithms 1 to 5. Writers that follow the
// standard take the user password for an empty owner password, so no common
// producer makes a document whose empty password is the owner password and
// whose user password is not empty; readers open such documents without a
// password, and tests that need one make it here (qpdf checks them where it
// is installed). Everything is fixed, the AES IVs too: the same arguments
// give the same bytes.
//
//   const std::string pdf = LockedPdf({2, 40, false}, "user", "");
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/Crypto.h"
#include "tests/unit/pdf_template.h"

struct LockRecipe {
    int r;     // the revision, 2 to 4
    int bits;  // the key length
    bool aes;  // revision 4: AES-128 crypt filters rather than RC4 ones
    // The owner key's 50 more MD5 rounds (revision 3 and later) hash the
    // whole digest, as the standard says; some writers hash its first
    // key-length bytes, which differs below 128 bits.
    bool wholeDigest = true;
};

namespace locked_pdf {

inline std::string HexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

inline std::string Padded(const std::string& password) {
    static const unsigned char padding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                              0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                              0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    return (password + std::string(reinterpret_cast<const char*>(padding), 32)).substr(0, 32);
}

// RC4 with key, and from revision 3 on 19 more passes with the key's bytes
// XORed with the pass's number.
inline std::string Rc4Rounds(int r, const std::string& key, std::string data) {
    for (int pass = 0; pass <= (r >= 3 ? 19 : 0); ++pass) {
        std::string k = key;
        for (char& c : k) c = static_cast<char>(c ^ pass);
        data = platform::crypto::Rc4(k, data);
    }
    return data;
}

}  // namespace locked_pdf

// The /Encrypt dictionary of lock for the passwords and the first /ID string
// id0, and the file key it gives.
inline std::string LockedEncryptDictionary(const LockRecipe& lock, const std::string& user, const std::string& owner,
                                           const std::string& id0, std::string& fileKey) {
    namespace crypto = platform::crypto;
    using namespace locked_pdf;
    const std::size_t n = lock.r == 2 ? 5 : static_cast<std::size_t>(lock.bits / 8);
    // Algorithm 3: /O, the padded user password encrypted with the owner password's key.
    std::string hash = crypto::Md5(Padded(owner));
    if (lock.r >= 3)
        for (int i = 0; i < 50; ++i) hash = crypto::Md5(lock.wholeDigest ? hash : hash.substr(0, n));
    const std::string o = Rc4Rounds(lock.r, hash.substr(0, n), Padded(user));
    // Algorithm 2: the file key from the user password. /P is -4.
    std::string key = crypto::Md5(Padded(user) + o + std::string("\xFC\xFF\xFF\xFF", 4) + id0);
    if (lock.r >= 3)
        for (int i = 0; i < 50; ++i) key = crypto::Md5(key.substr(0, n));
    fileKey = key.substr(0, n);
    // Algorithms 4 and 5: /U (after 16 bytes of the check, any 16 bytes).
    const std::string u = lock.r == 2
                              ? crypto::Rc4(fileKey, Padded(""))
                              : Rc4Rounds(lock.r, fileKey, crypto::Md5(Padded("") + id0)) + std::string(16, '\x5A');
    // /V 1, 2 and 4 for revisions 2, 3 and 4.
    std::string dict = "<</Filter/Standard/V " + std::to_string(lock.r == 4 ? 4 : lock.r - 1) + "/R " +
                       std::to_string(lock.r) + "/Length " + std::to_string(lock.bits) + "/O <" + HexOf(o) + ">/U <" +
                       HexOf(u) + ">/P -4";
    if (lock.r == 4)
        dict += std::string("/CF<</StdCF<</CFM/") + (lock.aes ? "AESV2" : "V2") +
                "/AuthEvent/DocOpen/Length 16>>>>/StmF/StdCF/StrF/StdCF";
    return dict + ">>";
}

inline std::string LockedPdf(const LockRecipe& lock, const std::string& user, const std::string& owner,
                             bool streamStyle = false) {
    namespace crypto = platform::crypto;
    const std::string id0 = "Veltrum test id!";
    std::string fileKey;
    const std::string encrypt = LockedEncryptDictionary(lock, user, owner, id0, fileKey);
    const bool aes = lock.r == 4 && lock.aes;
    // Algorithm 1: each object's key; AES data gets its IV in front and is padded.
    auto encrypted = [&](int number, const std::string& data) {
        std::string input = fileKey + std::string{static_cast<char>(number), '\0', '\0', '\0', '\0'};
        if (aes) input += "sAlT";
        const std::string key = crypto::Md5(input).substr(0, std::min<std::size_t>(fileKey.size() + 5, 16));
        if (!aes) return crypto::Rc4(key, data);
        const std::string iv = "fixed IV (tests)";
        const std::size_t pad = 16 - data.size() % 16;
        return iv + crypto::AesCbcEncrypt(key, iv, data + std::string(pad, static_cast<char>(pad)));
    };
    // Each stream's length is written here: the template would count a
    // last data byte that happens to be a carriage return as a line end.
    auto stream = [&](int number, const std::string& dict, const std::string& data) {
        const std::string bytes = encrypted(number, data);
        return "{{object " + std::to_string(number) + " 0}}\n<<" + dict + "/Length " + std::to_string(bytes.size()) +
               ">>\nstream\n" + bytes + "\nendstream\nendobj\n";
    };
    const std::string id = locked_pdf::HexOf(id0);
    const std::string text =
        "%PDF-1.6\n"
        "{{object 1 0}}\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
        "{{object 2 0}}\n<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n"
        "{{object 3 0}}\n<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R"
        "/Resources<</XObject<</Photo 5 0 R>>>>>>\nendobj\n" +
        stream(4, "", "q 100 0 0 100 50 50 cm /Photo Do Q\n") +
        stream(5, "/Type/XObject/Subtype/Image/Width 2/Height 2/ColorSpace/DeviceRGB/BitsPerComponent 8",
               std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\x00", 12)) +
        "{{object 6 0}}\n" + encrypt + "\nendobj\n{{section 7 /Root 1 0 R/Encrypt 6 0 R/ID[<" + id + "><" + id +
        ">]}}\n{{startxref}}\n%%EOF\n";
    return FillPdfTemplate(text, streamStyle).bytes;
}
