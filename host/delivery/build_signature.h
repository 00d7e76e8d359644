// Signed web UI builds: a manifest is vouched for by a detached Ed25519 signature over its exact
// bytes, and each file by its full SHA-256 digest in that manifest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

// The SHA-256 digest of the bytes in lower-case hexadecimal (64 digits).
std::string sha256_hex(std::string_view bytes);

// Whether the text is a digest as sha256_hex writes it.
bool is_sha256_hex(std::string_view text);

// Why `manifest_bytes` are not signed by one of the PEM public keys with the base64 signature
// (in Chinese, for the update line); nothing when they are.
std::optional<std::string> signature_problem(std::string_view manifest_bytes,
                                             std::string_view signature_base64,
                                             const std::vector<std::string>& public_keys);

}  // namespace norvale
