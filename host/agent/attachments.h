// Pictures the assistant panel attaches to a task, saved as files the agent can read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/result.h"

namespace norvale {

// Standard Base64: white space is dropped, decoding stops at the first "=", leftover bits are
// dropped. Any other byte outside the alphabet fails with "非法字符: {character}".
Result<std::string> decode_base64(std::string_view text);

// The temporary folder followed by "norvale-dashboard-attachments".
std::filesystem::path attachments_folder();

// Saves the picture of a data URL (or bare Base64 text) as "shot-{milliseconds}.{ext}" in the
// attachments folder ("png" without `ext`) and answers the file's full path. A second picture
// within the same millisecond gets "shot-{milliseconds}-{n}.{ext}".
// The temporary folder may be shared by every user of the PC, so the pictures stay private: the
// folder is this user's own (0700; an existing one that is a symbolic link or belongs to another
// user is refused) and each file is new and 0600. Only picture extensions are taken (png, jpg,
// jpeg, gif, webp, bmp, in any case).
Result<std::string> save_temp_image(std::string_view data_url,
                                    const std::optional<std::string>& ext);

}  // namespace norvale
