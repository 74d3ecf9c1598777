// The platform's digests and ciphers against published test vectors (RFC 1321,
// FIPS 180-2, NIST SP 800-38A and the common RC4 vectors).
#include <gtest/gtest.h>

#include <string>

#include "platform/Crypto.h"
#include "platform/Exception.h"

namespace {

namespace crypto = platform::crypto;

// Reads the bytes as unsigned char so that values from 0x80 up give a table index of 8 to 15
// instead of a negative one; 0xd4 becomes "d4". Zero bytes are kept, since the loop runs over the
// string's length.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// Takes two digits at a time, so "0102" gives the bytes 1 and 2. Writing the bound as i + 1 < size
// keeps an empty string from wrapping around, and an odd last digit would be dropped silently.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

TEST(Crypto, DigestsMatchPublishedVectors) {
    EXPECT_EQ(Hex(crypto::Md5("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Hex(crypto::Md5("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Hex(crypto::Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(crypto::Sha384("abc")),
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
    EXPECT_EQ(Hex(crypto::Sha512("abc")),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(Crypto, Rc4MatchesVectorsAndIsItsOwnInverse) {
    EXPECT_EQ(Hex(crypto::Rc4("Key", "Plaintext")), "bbf316e8d940af0ad3");
    EXPECT_EQ(Hex(crypto::Rc4("Secret", "Attack at dawn")), "4543cb48deea40ac797757fb1333");
    // A 40-bit key, as revision 2 documents use.
    const std::string key = Unhex("0102030405");
    // RC4 XORs the data with its key stream, so eight zero bytes bring out the bare key stream.
    EXPECT_EQ(Hex(crypto::Rc4(key, std::string(8, '\0'))), "b2396305f03dc027");
    // The stream depends on the key alone, so a second pass with the same key cancels the first.
    EXPECT_EQ(crypto::Rc4(key, crypto::Rc4(key, "round trip")), "round trip");
    EXPECT_EQ(crypto::Rc4(key, ""), "");
}

TEST(Crypto, AesCbcMatchesNistVectorsBothWays) {
    const std::string iv = Unhex("000102030405060708090a0b0c0d0e0f");
    // Two blocks of 16 bytes: the second comes out right only if it is chained to the first
    // block's cipher text.
    const std::string plain = Unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    // The key's length picks the cipher: 32 hex digits are AES-128, 64 are AES-256.
    struct Case {
        std::string key, cipher;
    } cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(crypto::AesCbcEncrypt(Unhex(c.key), iv, plain)), c.cipher) << c.key;
        EXPECT_EQ(crypto::AesCbcDecrypt(Unhex(c.key), iv, Unhex(c.cipher)), plain) << c.key;
    }
    // No padding is added, so empty input stays empty rather than growing to a full block.
    EXPECT_EQ(crypto::AesCbcEncrypt(Unhex(cases[0].key), iv, ""), "");
}

TEST(Crypto, BadArgumentsRaiseInsteadOfReadingPastBuffers) {
    const std::string key(16, 'k'), iv(16, 'i');
    // Each call breaks one rule and keeps the others, so the throw can only come from that one.
    // Here it is the data: 11 bytes, not a multiple of 16.
    EXPECT_THROW(crypto::AesCbcEncrypt(key, iv, "not a block"), Exception);
    // AES itself defines 24-byte keys, but this wrapper is expected to refuse them.
    EXPECT_THROW(crypto::AesCbcDecrypt(std::string(24, 'k'), iv, std::string(16, 'x')), Exception);
    EXPECT_THROW(crypto::AesCbcEncrypt(key, "short", std::string(16, 'x')), Exception);
    EXPECT_THROW(crypto::Rc4("", "data"), Exception);
}

TEST(Crypto, RandomBytesHaveTheLengthAskedAndDiffer) {
    EXPECT_EQ(crypto::RandomBytes(0), "");
    const std::string a = crypto::RandomBytes(16), b = crypto::RandomBytes(16);
    EXPECT_EQ(a.size(), 16u);
    // Two honest draws of 16 bytes agree with a chance of 1 in 2^128, so this does not fail by
    // accident.
    EXPECT_NE(a, b);
}

}  // namespace
