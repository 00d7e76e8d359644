/*
 * Provides the sign-in helpers: a hex SHA-256 digest, random tokens and passwords drawn from
 * OpenSSL's generator, and a constant-time string comparison, all built on two local helpers that
 * write bytes as hex and fetch random bytes.
 */
#include "service/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace norvale {

namespace {
// Writes each byte as two lower-case digits, high nibble first, so 0x3c becomes "3c" and the
// output is twice the input's length.
std::string to_hex(const unsigned char* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 0x0f];
  }
  return out;
}

std::vector<unsigned char> random_bytes(size_t count) {
  std::vector<unsigned char> bytes(count);
  // RAND_bytes returns 1 only on success, so any failure throws.
  if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    throw std::runtime_error("随机数生成失败");
  }
  return bytes;
}
}  // namespace

std::string sha256_hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 计算失败");
  }
  return to_hex(digest, size);
}

std::string random_token() {
  auto bytes = random_bytes(32);
  return to_hex(bytes.data(), bytes.size());
}

std::string random_password() {
  static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  const size_t size = sizeof alphabet - 1;  // 56 symbols
  std::string out;
  // Rejected bytes can leave a 32-byte batch short of 16 symbols, so further batches are drawn
  // until it is full.
  while (out.size() < 16) {
    for (unsigned char b : random_bytes(32)) {
      if (b >= 224) continue;  // 224 = 4 * 56: keeps the choice uniform
      out += alphabet[b % size];
      if (out.size() == 16) break;
    }
  }
  return out;
}

bool constant_time_equal(const std::string& a, const std::string& b) {
  // Strings of different lengths return at once.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace norvale
