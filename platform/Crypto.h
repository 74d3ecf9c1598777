#pragma once

// The digests and ciphers that PDF's standard security handler is built on,
// taken from the system's own libraries (libcrypto on Linux, CNG on Windows).
// Every operation works on byte strings; a library failure raises Exception.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::crypto {

std::string Md5(std::string_view data);
std::string Sha256(std::string_view data);
std::string Sha384(std::string_view data);
std::string Sha512(std::string_view data);

// RC4 with a key of 1 to 256 bytes; encrypting and decrypting are the same.
std::string Rc4(std::string_view key, std::string_view data);

// AES in CBC mode without padding: key of 16 or 32 bytes, iv of 16, data a
// whole number of 16-byte blocks (the caller pads). ECB on one block is CBC
// with a zero iv.
std::string AesCbcEncrypt(std::string_view key, std::string_view iv, std::string_view data);
std::string AesCbcDecrypt(std::string_view key, std::string_view iv, std::string_view data);

// count bytes from the system's cryptographic random generator.
std::string RandomBytes(std::size_t count);

}  // namespace platform::crypto
