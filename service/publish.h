// Published web UI builds: `norvale-data-service publish DIST_DIR [--sign-key FILE]` copies a
// built web UI into the publish folder of the data folder; the service then hands it to desktop
// hosts (/api/client-version, /api/client-asset/{name}) and serves it to browsers at /. The
// manifest gets the full SHA-256 digest and size of each file and is stored as the exact bytes
// served; with a signing key (PEM Ed25519) their detached signature is stored beside them and
// sent in the X-Build-Signature header.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "host/result.h"

namespace norvale {

struct PublishedBuild {
  nlohmann::json manifest;       // the build's client-version.json with `ok` true
  std::string manifest_text;     // the bytes /api/client-version answers
  std::string signature;         // base64 Ed25519 signature of manifest_text; "" when unsigned
  std::filesystem::path folder;  // where its files are
};

// The header that carries a published manifest's signature.
inline constexpr const char* kBuildSignatureHeader = "X-Build-Signature";

class Publisher {
 public:
  explicit Publisher(std::filesystem::path data_dir);

  // Copies the build and makes it the current one, signing its manifest with the private key in
  // `sign_key` when given; answers its manifest.
  Result<nlohmann::json> publish(const std::filesystem::path& dist,
                                 const std::optional<std::filesystem::path>& sign_key = {});
  std::optional<PublishedBuild> current() const;

  // The file behind /api/client-asset/{name} of the current build, when the name passes the
  // check the desktop host applies and the file exists.
  std::optional<std::filesystem::path> asset(const std::string& name) const;
  // The file behind a browser path of the current build; unknown paths give its index.html.
  std::optional<std::filesystem::path> site_file(const std::string& url_path) const;

 private:
  std::filesystem::path root_;
};

// Ends with ".js" or ".css", begins with "index-", holds no "/", "\" or "..".
bool valid_asset_name(const std::string& name);
// The MIME type for a file name.
std::string content_type_for(const std::filesystem::path& file);

}  // namespace norvale
