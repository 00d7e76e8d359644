/*
 * Checks web UI builds with OpenSSL. sha256_hex and is_sha256_hex produce and recognise lower-case
 * SHA-256 digests. signature_problem decodes a base64 Ed25519 signature and tries it against each
 * PEM public key in turn. It skips keys it cannot read or that are not Ed25519, accepts as soon as
 * one key verifies, and otherwise tells a set with no usable key apart from a signature that
 * matches none.
 */
#include "host/delivery/build_signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <memory>

#include "host/platform/text.h"

namespace norvale {
namespace {

// Writes two digits per byte, the high nibble first, e.g. byte 0xA7 becomes "a7".
std::string hex(const unsigned char* bytes, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

std::optional<std::string> decode_base64(std::string_view text) {
  text = trim_whitespace(text);
  // Base64 without line breaks comes in whole groups of four characters, so any other length is
  // refused before decoding.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t padding = 0;
  if (text.ends_with("==")) {
    padding = 2;
  } else if (text.ends_with("=")) {
    padding = 1;
  }
  // EVP_DecodeBlock counts padding as zero bytes, so they are cut off: an 88-character Ed25519
  // signature ending in "==" decodes to 66 bytes, and 66 - 2 leaves 64.
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    // On a digest failure the empty answer can never pass is_sha256_hex.
    return {};
  }
  return hex(digest, length);
}

// Only lower-case digits match, so an upper-case digest is refused rather than folded.
bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Why the manifest's bytes are not signed by one of the keys; nothing when they are.
std::optional<std::string> signature_problem(std::string_view manifest_bytes,
                                             std::string_view signature_text,
                                             const std::vector<std::string>& keys) {
  if (trim_whitespace(signature_text).empty()) return "服务器发布的版本没有签名";
  const auto signature = decode_base64(signature_text);
  // An Ed25519 signature is always 64 bytes, so any other length cannot verify under any key.
  if (!signature || signature->size() != 64) return "签名格式不对";
  bool any_key = false;
  for (const std::string& pem : keys) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) continue;
    any_key = true;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 is used with a null digest and the one-shot EVP_DigestVerify over the whole message,
    // as OpenSSL requires for this key type.
    if (ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                         signature->size(),
                         reinterpret_cast<const unsigned char*>(manifest_bytes.data()),
                         manifest_bytes.size()) == 1) {
      return std::nullopt;
    }
  }
  // No key in the list could be parsed as Ed25519, which differs from a signature that no usable
  // key accepts.
  if (!any_key) return "本机内置的更新公钥无法读取";
  return "签名与本机信任的公钥不符";
}

}  // namespace norvale
