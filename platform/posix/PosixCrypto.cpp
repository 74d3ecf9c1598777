// The digests and ciphers over OpenSSL's libcrypto. RC4 is reached through its
// low-level functions: OpenSSL 3 moved the EVP cipher to the legacy provider,
// which a system need not install.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "platform/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rc4.h>

#include <memory>

#include "platform/Exception.h"

namespace platform::crypto {

namespace {

// Wraps libcrypto calls so that each takes byte views and returns its result as a std::string,
// with bad arguments and library errors thrown as an Exception by Fail(). The hashes go through
// Digest() and both AES directions through Aes(), while RC4 and random bytes call the library
// directly. No state is kept between calls.
[[noreturn]] void Fail(const char* what) { throw Exception(std::string("The system's cryptography failed: ") + what); }

std::string Digest(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The digest is raw bytes, not hexadecimal text; length, set by the library, gives its size,
    // such as 32 for SHA-256.
    if (!md || EVP_Digest(data.data(), data.size(), out, &length, md, nullptr) != 1) Fail("digest");
    return std::string(reinterpret_cast<char*>(out), length);
}

void CheckAes(std::string_view key, std::string_view iv, std::string_view data) {
    // The data must be whole 16-byte blocks because Aes() turns padding off; empty data passes and
    // gives an empty result.
    if ((key.size() != 16 && key.size() != 32) || iv.size() != 16 || data.size() % 16 != 0) Fail("AES arguments");
}

std::string Aes(bool encrypt, std::string_view key, std::string_view iv, std::string_view data) {
    CheckAes(key, iv, data);
    // The smart pointer frees the context also when Fail() throws.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        Fail("AES");
    // One spare block gives the library room beyond the data; the resize below cuts it off, so 32
    // bytes in use a buffer of 48 and return 32.
    std::string out(data.size() + 16, '\0');
    int length = 0, last = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &length, reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + length, &last) != 1)
        Fail("AES");
    out.resize(static_cast<std::size_t>(length + last));
    return out;
}

}  // namespace

std::string Md5(std::string_view data) { return Digest(EVP_md5(), data); }
std::string Sha256(std::string_view data) { return Digest(EVP_sha256(), data); }
std::string Sha384(std::string_view data) { return Digest(EVP_sha384(), data); }
std::string Sha512(std::string_view data) { return Digest(EVP_sha512(), data); }

// The same call encrypts and decrypts. The key stream starts afresh each time, so data split over
// two calls gives a different result from one call.
std::string Rc4(std::string_view key, std::string_view data) {
    if (key.empty() || key.size() > 256) Fail("RC4 key");
    RC4_KEY state;
    RC4_set_key(&state, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    std::string out(data.size(), '\0');
    RC4(&state, data.size(), reinterpret_cast<const unsigned char*>(data.data()),
        reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

std::string AesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data) {
    return Aes(true, key, iv, data);
}

std::string AesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data) {
    return Aes(false, key, iv, data);
}

std::string RandomBytes(std::size_t count) {
    std::string out(count, '\0');
    // A count of zero returns an empty string without asking the library.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        Fail("random bytes");
    return out;
}

}  // namespace platform::crypto
