/*
 * Computes SHA-256 with OpenSSL's one-shot EVP_Digest and spells the digest in lower-case hex; if
 * the digest fails, it calls fail instead of returning a string.
 */
#include "tools/tel-geo-serve/sha256.h"

#include <openssl/evp.h>

#include <array>

#include "tools/placing/failure.h"

namespace telgeo::placing {

std::string sha256Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    fail("SHA-256 could not be computed");
  }
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first, then low, so the byte 0xA5 becomes "a5".
    hex += kHexDigits[digest[i] >> 4];
    hex += kHexDigits[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace telgeo::placing
