#pragma once

// The standard security handler of encrypted PDF documents, as far as a
// reader without a password needs it: whether the empty password opens the
// document (as the user password, or as the owner password, as readers try
// it), its file key, and the encryption of new strings and streams with each
// object's key. Revisions 2 to 6 (RC4 40 to 128 bits, AES-128, AES-256).
// Knows nothing of the run: it takes the bytes of the /Encrypt dictionary
// (and of the objects its values name) and of the trailer's /ID, and returns
// plain facts.
//
//   EncryptFacts facts;
//   StandardSecurity security;
//   if (ParseEncryptDictionary(dictText, idText, facts, readObject) == SecurityOutcome::Opened &&
//       security.Open(facts) == SecurityOutcome::Opened)
//       body = security.EncryptObjectBody(body, number, generation);
#include <cstdint>
#include <functional>
#include <string>

enum class SecurityOutcome {
    Opened,           // the empty password opens the document
    NotStandard,      // another security handler (certificates, a vendor's own)
    UnknownRevision,  // a /V or /R this handler does not know
    NeedsPassword,    // the document has a real user password (and owner password)
    Broken,           // the dictionary lacks what the algorithms need
};

// How strings or streams are encrypted, as the crypt filter says.
enum class CryptMethod { Identity, Rc4, AesV2, AesV3 };

// What the /Encrypt dictionary and the trailer's /ID say.
struct EncryptFacts {
    std::string filter;  // the handler's name, without its slash
    int v = 0;
    int r = 0;
    int keyLength = 0;  // the file key's length in bytes
    std::string o, u, oe, ue, perms;
    uint32_t p = 0;
    bool encryptMetadata = true;
    CryptMethod streams = CryptMethod::Identity;
    CryptMethod strings = CryptMethod::Identity;
    std::string id0;  // the first string of the trailer's /ID, empty when absent
};

// The value of the object that number, generation name, as text ("" when
// there is none): how a value given by reference ("/CF 7 0 R") is read.
using EncryptObjectReader = std::function<std::string(int64_t number, int64_t generation)>;

// Reads dictText (the dictionary "<<...>>") and idText (the /ID array, may be
// empty) into facts. Values of the dictionary, of /CF and of its crypt
// filters may be references, which readObject reads (without it they stay
// unread, and the dictionary is broken where it needs them). Anything but
// Opened tells why the facts are of no use.
SecurityOutcome ParseEncryptDictionary(const std::string& dictText, const std::string& idText, EncryptFacts& facts,
                                       const EncryptObjectReader& readObject = nullptr);

// A short reason for the log.
const char* SecurityOutcomeText(SecurityOutcome outcome);

class StandardSecurity {
public:
    // Computes the file key from the empty password, tried as the user
    // password (checked against /U) and then as the owner password (checked
    // against /O). Opened when the document opens without a password.
    SecurityOutcome Open(const EncryptFacts& facts);
    bool IsOpen() const { return open_; }
    // Whether the empty password opened it as the owner password.
    bool OpenedAsOwner() const { return openedAsOwner_; }
    const std::string& FileKey() const { return fileKey_; }
    const EncryptFacts& Facts() const { return facts_; }

    // The key of object number, generation for method (RC4 or AES-128 keys
    // come from the file key and the object's number; AES-256 uses the file key).
    std::string ObjectKey(int64_t number, int64_t generation, CryptMethod method) const;
    // data encrypted as a string or as stream data of the given object
    // (AES with a random IV in front and PKCS#5 padding).
    std::string EncryptString(const std::string& data, int64_t number, int64_t generation) const;
    std::string EncryptStream(const std::string& data, int64_t number, int64_t generation) const;
    // The inverse, for streams the document wrote; false when data cannot be
    // AES data (too short, bad padding).
    bool DecryptStream(const std::string& data, int64_t number, int64_t generation, std::string& plain) const;
    bool DecryptString(const std::string& data, int64_t number, int64_t generation, std::string& plain) const;
    // text (a value the file defines as object number, generation: a
    // dictionary, an array, no stream data) with each of its strings
    // decrypted and written as a hex string, so that the value can go into an
    // object of the update, whose strings are encrypted with that object's
    // key. A string that does not decrypt stays as it is.
    std::string DecryptStrings(const std::string& text, int64_t number, int64_t generation) const;

    // An object's body as it stands between "N G obj" and "endobj" (a
    // dictionary and maybe its stream, or any other object) with its strings
    // and stream data encrypted for the object: strings become hex strings,
    // a stream's data is encrypted and its direct /Length set to the new
    // length. A body without strings or stream comes back unchanged.
    std::string EncryptObjectBody(const std::string& body, int64_t number, int64_t generation) const;
    // A whole object "N G obj ... endobj" (text may hold more after it): the
    // body encrypted with the number and generation of its own header.
    // Unchanged when it has no header.
    std::string EncryptObjectText(const std::string& text) const;

private:
    std::string Encrypt(const std::string& data, int64_t number, int64_t generation, CryptMethod method) const;
    bool Decrypt(const std::string& data, int64_t number, int64_t generation, CryptMethod method,
                 std::string& plain) const;

    bool open_ = false;
    bool openedAsOwner_ = false;
    EncryptFacts facts_;
    std::string fileKey_;
};
