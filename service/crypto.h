// Hashes, tokens and comparisons for sign-in.
#pragma once

#include <string>

namespace norvale {

// 64 lower-case hexadecimal digits of the SHA-256 digest, as the web UI hashes passwords.
std::string sha256_hex(const std::string& data);
// A fresh sign-in token: 32 random bytes written as 64 hexadecimal digits.
std::string random_token();
// A password made for the first owner account: 16 characters from an unambiguous alphabet.
std::string random_password();
// Equality that takes the same time whatever the contents (lengths are not secret).
bool constant_time_equal(const std::string& a, const std::string& b);

}  // namespace norvale
