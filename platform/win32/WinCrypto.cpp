// The digests and ciphers over Windows' own CNG (bcrypt.dll), so that the
// programs need no library beyond the system's. Where CNG offers no RC4 (Wine's
// bcrypt.dll), RC4 comes from the older CryptoAPI of advapi32.dll.
#include "platform/Crypto.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <cstring>

#include <vector>

#include "platform/Exception.h"

namespace platform::crypto {

namespace {

// Throws and so never returns. A function that holds raw CNG or CryptoAPI handles must release
// them before calling it, because only objects with destructors are cleaned up by the unwinding.
[[noreturn]] void Fail(const char* what) { throw Exception(std::string("The system's cryptography failed: ") + what); }

// Turns a failing status into an exception that names the step; the status code itself is not
// passed on.
void Check(NTSTATUS status, const char* what) {
    if (!BCRYPT_SUCCESS(status)) Fail(what);
}

// An algorithm provider, closed when it goes out of scope.
class Provider {
public:
    explicit Provider(LPCWSTR algorithm) {
        // When this throws, the object was never constructed, so the destructor does not run on
        // the null handle.
        Check(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, 0), "opening an algorithm");
    }
    ~Provider() { BCryptCloseAlgorithmProvider(handle_, 0); }
    // A copy would close the same handle twice.
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
    BCRYPT_ALG_HANDLE Get() const { return handle_; }
    // The size of the object a hash or key of this algorithm needs.
    ULONG ObjectLength() const {
        DWORD length = 0;
        ULONG got = 0;
        Check(BCryptGetProperty(handle_, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length, &got,
                                0),
              "object length");
        return length;
    }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// CNG declares its input buffers non-const, hence the cast. It suits only buffers that a call
// reads; Cipher copies the iv instead of passing it through here.
PUCHAR Bytes(std::string_view data) { return reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())); }

std::string Digest(LPCWSTR algorithm, std::string_view data) {
    Provider provider(algorithm);
    // The hash keeps its state in this buffer, so the buffer must outlive the hash handle.
    // Declared after the provider, it is also released before the provider closes.
    std::vector<UCHAR> object(provider.ObjectLength());
    DWORD length = 0;
    ULONG got = 0;
    // The digest's size comes from the algorithm, so one function serves all of them: 16 bytes for
    // MD5, 32 for SHA-256. It is asked for before the hash exists, so a throw here leaves no
    // handle behind.
    Check(BCryptGetProperty(provider.Get(), BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length, &got,
                            0),
          "hash length");
    BCRYPT_HASH_HANDLE hash = nullptr;
    Check(BCryptCreateHash(provider.Get(), &hash, object.data(), static_cast<ULONG>(object.size()), nullptr, 0, 0),
          "hash");
    std::string out(length, '\0');
    // The status is kept rather than checked at once: the hash has to be destroyed on failure too,
    // and Check would throw past that.
    NTSTATUS status = BCryptHashData(hash, Bytes(data), static_cast<ULONG>(data.size()), 0);
    if (BCRYPT_SUCCESS(status)) status = BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(out.data()), length, 0);
    BCryptDestroyHash(hash);
    Check(status, "hash");
    return out;
}

// Runs data through a symmetric cipher; iv empty for RC4.
std::string Cipher(LPCWSTR algorithm, bool cbc, bool encrypt, std::string_view key, std::string_view iv,
                   std::string_view data) {
    Provider provider(algorithm);
    // The mode is set on the provider before the key is generated, since the key takes its
    // chaining mode from there.
    if (cbc)
        Check(BCryptSetProperty(provider.Get(), BCRYPT_CHAINING_MODE,
                                reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                                sizeof(BCRYPT_CHAIN_MODE_CBC), 0),
              "chaining mode");
    std::vector<UCHAR> object(provider.ObjectLength());
    BCRYPT_KEY_HANDLE handle = nullptr;
    Check(BCryptGenerateSymmetricKey(provider.Get(), &handle, object.data(), static_cast<ULONG>(object.size()),
                                     Bytes(key), static_cast<ULONG>(key.size()), 0),
          "key");
    // No padding flag is passed below, so the output is exactly as long as the input. For AES this
    // relies on CheckAes having refused partial blocks.
    std::string out(data.size(), '\0');
    std::string vector(iv);  // the call overwrites the iv it is given
    ULONG got = 0;
    PUCHAR v = vector.empty() ? nullptr : reinterpret_cast<PUCHAR>(vector.data());
    const ULONG vlength = static_cast<ULONG>(vector.size());
    NTSTATUS status = 0;
    // Empty data skips the call: got stays 0, the status stays a success and the result is empty.
    if (!data.empty()) {
        status = encrypt ? BCryptEncrypt(handle, Bytes(data), static_cast<ULONG>(data.size()), nullptr, v, vlength,
                                         reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()), &got, 0)
                         : BCryptDecrypt(handle, Bytes(data), static_cast<ULONG>(data.size()), nullptr, v, vlength,
                                         reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()), &got, 0);
    }
    // Destroyed before the status is checked, because Check may throw, and while the key object's
    // buffer still exists.
    BCryptDestroyKey(handle);
    Check(status, "cipher");
    out.resize(got);
    return out;
}

// RC4 through CryptoAPI's enhanced provider, keys of 1 to 16 bytes. The
// provider adds a salt to 40-bit keys; RC4 only ever reads the key cyclically,
// so the key repeated to 6 bytes or more is the same key without that salt.
std::string LegacyRc4(std::string_view shortKey, std::string_view data) {
    // Narrower than the 256 bytes Rc4 accepts: a longer key works only where CNG has RC4.
    if (shortKey.empty() || shortKey.size() > 16) Fail("RC4 key");
    // Whole copies are appended, so the cyclic reading is unchanged: a 5-byte key becomes 10
    // bytes, a 4-byte key 8, a 1-byte key 6. The longest result of repeating is 10 bytes, which
    // fits the blob's 16.
    std::string key(shortKey);
    while (key.size() < 6) key += shortKey;
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT asks for a context without a stored key container, which an imported
    // session key does not need.
    if (!CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        Fail("opening RC4");
    // The layout CryptImportKey expects of a plain key: header, key length, then the key bytes
    // with no gap.
    struct {
        BLOBHEADER header;
        DWORD length;
        BYTE key[16];
    } blob{};
    blob.header.bType = PLAINTEXTKEYBLOB;
    blob.header.bVersion = CUR_BLOB_VERSION;
    blob.header.aiKeyAlg = CALG_RC4;
    blob.length = static_cast<DWORD>(key.size());
    std::memcpy(blob.key, key.data(), key.size());
    HCRYPTKEY handle = 0;
    // Counts only the key bytes in use, not the whole array: 8 + 4 + 10 = 22 bytes for a key
    // repeated to 10.
    const DWORD blobSize = static_cast<DWORD>(sizeof(BLOBHEADER) + sizeof(DWORD) + key.size());
    if (!CryptImportKey(provider, reinterpret_cast<BYTE*>(&blob), blobSize, 0, CRYPT_NO_SALT, &handle)) {
        CryptReleaseContext(provider, 0);
        Fail("RC4 key");
    }
    std::string out(data);
    DWORD length = static_cast<DWORD>(out.size());
    // Encrypts in place; a stream cipher needs no room beyond the data's own length. Empty data
    // counts as done without a call.
    const BOOL done = out.empty() || CryptEncrypt(handle, 0, TRUE, 0, reinterpret_cast<BYTE*>(out.data()), &length,
                                                  static_cast<DWORD>(out.size()));
    // Both handles are released before a failure is thrown, the key before the provider it belongs
    // to.
    CryptDestroyKey(handle);
    CryptReleaseContext(provider, 0);
    if (!done) Fail("RC4");
    return out;
}

// Opens the algorithm only to see whether it can be opened. Failure is an answer here, so Check is
// not used.
bool CngHasRc4() {
    BCRYPT_ALG_HANDLE probe = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&probe, BCRYPT_RC4_ALGORITHM, nullptr, 0))) return false;
    BCryptCloseAlgorithmProvider(probe, 0);
    return true;
}

// AES-128 and AES-256 only; a 24-byte key is refused. Data must be whole blocks: 32 bytes pass, 20
// fail, and empty data passes and yields an empty result.
void CheckAes(std::string_view key, std::string_view iv, std::string_view data) {
    if ((key.size() != 16 && key.size() != 32) || iv.size() != 16 || data.size() % 16 != 0) Fail("AES arguments");
}

}  // namespace

std::string Md5(std::string_view data) { return Digest(BCRYPT_MD5_ALGORITHM, data); }
std::string Sha256(std::string_view data) { return Digest(BCRYPT_SHA256_ALGORITHM, data); }
std::string Sha384(std::string_view data) { return Digest(BCRYPT_SHA384_ALGORITHM, data); }
std::string Sha512(std::string_view data) { return Digest(BCRYPT_SHA512_ALGORITHM, data); }

std::string Rc4(std::string_view key, std::string_view data) {
    if (key.empty() || key.size() > 256) Fail("RC4 key");
    // Probed at the first call and kept for the life of the process; the language makes this
    // initialisation safe across threads.
    static const bool cng = CngHasRc4();
    if (!cng) return LegacyRc4(key, data);
    // RC4 applies the same key stream both ways, so encrypting also decrypts.
    return Cipher(BCRYPT_RC4_ALGORITHM, false, true, key, std::string_view(), data);
}

// Adds no padding: the caller pads data to a multiple of 16 bytes beforehand.
std::string AesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data) {
    CheckAes(key, iv, data);
    return Cipher(BCRYPT_AES_ALGORITHM, true, true, key, iv, data);
}

std::string AesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data) {
    // Any padding inside the plaintext stays in the result for the caller to remove.
    CheckAes(key, iv, data);
    return Cipher(BCRYPT_AES_ALGORITHM, true, false, key, iv, data);
}

std::string RandomBytes(std::size_t count) {
    std::string out(count, '\0');
    // The null algorithm handle is valid only together with the flag for the system's preferred
    // generator.
    if (count > 0)
        Check(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(count),
                              BCRYPT_USE_SYSTEM_PREFERRED_RNG),
              "random bytes");
    return out;
}

}  // namespace platform::crypto
