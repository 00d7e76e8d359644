/*
 * Publishes a built web client into the data folder and serves files from whichever build is
 * current. publish reads the optional Ed25519 key first, checks the build's client-version.json
 * manifest against the files it names, copies the build into publish/builds/<folder>, and then
 * points publish/current.json at it with the manifest's exact text and signature. current re-reads
 * that pointer on every call, and asset and site_file resolve names against the folder it names,
 * so replacing that one file switches what is served.
 */
#include "service/publish.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "service/crypto.h"
#include "service/records.h"

namespace norvale {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Binary mode keeps the bytes read equal to the bytes hashed and signed; a file that cannot be
  // opened gives nullopt rather than an empty string.
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string folder_name(const std::string& build_id) {
  std::string out;
  for (char c : build_id) {
    // Keeps a build id usable as one path component, e.g. "v1.2/beta" becomes "v1.2_beta";
    // current() relies on this mapping leaving plain names unchanged to refuse pointers naming
    // anything else.
    bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    out += plain ? c : '_';
  }
  // Empty, "." and ".." would name no folder, the builds folder itself or its parent, so they
  // become "build".
  if (out.empty() || out == "." || out == "..") out = "build";
  return out;
}

// A published build's file for a manifest name: in assets/ as Vite writes it, else at the top.
std::optional<fs::path> build_asset(const fs::path& folder, const std::string& name) {
  for (const auto& candidate : {folder / "assets" / name, folder / name}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

// The private key of a PEM file, checked to be Ed25519 (never asks for a passphrase).
Result<std::shared_ptr<EVP_PKEY>> read_signing_key(const fs::path& file) {
  using R = Result<std::shared_ptr<EVP_PKEY>>;
  // Cleared so strerror reports the open failure only; when the stream sets no errno, ENOENT is
  // reported instead.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return R::failure("读不到签名私钥 " + file.string() + ": " +
                      std::strerror(errno ? errno : ENOENT));
  }
  std::ostringstream text;
  text << in.rdbuf();
  const std::string pem = text.str();
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  // Returning -1 from the passphrase callback makes an encrypted key fail to load rather than
  // prompt on the console.
  auto no_passphrase = [](char*, int, int, void*) { return -1; };
  std::shared_ptr<EVP_PKEY> key(
      bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, no_passphrase, nullptr) : nullptr,
      EVP_PKEY_free);
  if (!key) {
    return R::failure("签名私钥 " + file.string() + " 不是 PEM 格式的私钥（或设有口令）");
  }
  // Other key types are refused here because sign_base64 passes no digest and a 64-byte buffer,
  // both fixed for Ed25519.
  if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    return R::failure("签名私钥 " + file.string() + " 不是 Ed25519 密钥");
  }
  return R::success(std::move(key));
}

// The detached Ed25519 signature of the bytes, in base64.
Result<std::string> sign_base64(EVP_PKEY* key, const std::string& bytes) {
  unsigned char signature[64];
  size_t size = sizeof signature;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), signature, &size,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    return Result<std::string>::failure("签名失败");
  }
  // Base64 takes 4 characters per started 3 bytes: 64 signature bytes give 4 * 22 = 88 characters.
  std::string text(4 * ((size + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), signature, static_cast<int>(size));
  return Result<std::string>::success(text);
}

// Writes current.json (the folder, the manifest, its exact bytes and their signature) by an
// atomic rename.
Result<bool> write_pointer(const fs::path& root, const std::string& folder, const Json& manifest,
                           const std::string& manifest_text, const std::string& signature) {
  Json pointer = {{"folder", folder},
                  {"manifest", manifest},
                  {"manifestText", manifest_text},
                  {"signature", signature}};
  // The temporary file sits beside current.json, so the rename replaces the pointer whole and a
  // reader sees either the old or the new file, never a partial one.
  fs::path temp = root / "current.json.tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << pointer.dump(2);
    out.flush();
    if (!out) return Result<bool>::failure("写入 current.json 失败");
  }
  std::error_code ec;
  fs::rename(temp, root / "current.json", ec);
  if (ec) return Result<bool>::failure("写入 current.json 失败: " + ec.message());
  return Result<bool>::success(true);
}

}  // namespace

bool valid_asset_name(const std::string& name) {
  // Only index-*.js or index-*.css with no slash, backslash or "..", so a name cannot leave a
  // build folder: "index-a1b2.js" passes, "assets/index-a1b2.js" does not.
  if (!ends_with(name, ".js") && !ends_with(name, ".css")) return false;
  if (name.rfind("index-", 0) != 0) return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

std::string content_type_for(const fs::path& file) {
  std::string ext = file.extension().string();
  // Lower-cased so .PNG and .png match; any extension not listed is served as
  // application/octet-stream.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json" || ext == ".map") return "application/json; charset=utf-8";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".webp") return "image/webp";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".woff") return "font/woff";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

Publisher::Publisher(fs::path data_dir) : root_(std::move(data_dir) / "publish") {}

Result<Json> Publisher::publish(const fs::path& dist, const std::optional<fs::path>& sign_key) {
  // A key that cannot sign stops the publish before anything is copied.
  std::shared_ptr<EVP_PKEY> key;
  if (sign_key) {
    auto read = read_signing_key(*sign_key);
    if (!read) return Result<Json>::failure(read.error());
    key = read.value();
  }
  const auto sign = [&](const std::string& text) -> Result<std::string> {
    // Without a key every signature is the empty string, which write_pointer stores as it is.
    if (!key) return Result<std::string>::success("");
    return sign_base64(key.get(), text);
  };

  fs::path manifest_file = dist / "assets" / "client-version.json";
  auto text = read_file(manifest_file);
  if (!text) return Result<Json>::failure("找不到 " + manifest_file.string());
  Json manifest = Json::parse(*text, nullptr, false);
  if (!manifest.is_object()) {
    return Result<Json>::failure("client-version.json 不是合法的 JSON 对象");
  }
  auto field = [&](const char* key) {
    auto it = manifest.find(key);
    // Reads the live manifest by reference, so the jsSha256 and cssSha256 keys added in the loop
    // are seen by the comparison further down.
    return (it != manifest.end() && it->is_string()) ? it->get<std::string>() : std::string();
  };
  std::string build_id = field("buildId");
  if (build_id.empty()) return Result<Json>::failure("client-version.json 缺少 buildId");
  if (field("js").empty()) return Result<Json>::failure("client-version.json 缺少 js");
  for (const char* key : {"js", "css"}) {
    std::string name = field(key);
    if (name.empty()) continue;
    if (!valid_asset_name(name)) return Result<Json>::failure("资源名不合法: " + name);
    auto file = build_asset(dist, name);
    if (!file) return Result<Json>::failure("找不到资源文件 " + name);
    auto bytes = read_file(*file);
    if (!bytes) return Result<Json>::failure("读不到资源文件 " + name);
    const std::string digest = sha256_hex(*bytes);
    std::string expected = field(std::string(key) == "js" ? "jsHash" : "cssHash");
    if (!expected.empty()) {
      // jsHash and cssHash hold an 8-character prefix of the hex digest: a digest starting
      // 3fa9c1d2e5 must match "3fa9c1d2". An absent hash is not checked.
      std::string actual = digest.substr(0, 8);
      if (actual != expected) {
        return Result<Json>::failure(name + " 的校验值不符（" + actual + " ≠ " + expected + "）");
      }
    }
    // Hosts check every file against these; a signed manifest vouches for them.
    manifest[std::string(key) + "Sha256"] = digest;
    manifest[std::string(key) + "Size"] = bytes->size();
  }
  if (!fs::is_regular_file(dist / "index.html")) {
    return Result<Json>::failure("找不到 " + (dist / "index.html").string());
  }

  // A build whose files have the digests of the current one is not stored again (only signed
  // anew when a key is given).
  if (auto now = current(); now && fs::is_directory(now->folder) &&
                            now->manifest.contains("jsSha256") &&
                            now->manifest.value("jsSha256", "") == field("jsSha256") &&
                            now->manifest.value("cssSha256", "") == field("cssSha256")) {
    // The stored manifest text is re-signed byte for byte, not the newly read manifest; without a
    // key the pointer is left untouched. A current build without jsSha256 never counts as the
    // same.
    if (key) {
      auto signature = sign(now->manifest_text);
      if (!signature) return Result<Json>::failure(signature.error());
      auto written = write_pointer(root_, now->folder.filename().string(), now->manifest,
                                   now->manifest_text, signature.value());
      if (!written) return Result<Json>::failure(written.error());
    }
    Json same = now->manifest;
    // The caller gets the already published manifest marked unchanged, so its buildId can differ
    // from the one just read.
    same["unchanged"] = true;
    return Result<Json>::success(same);
  }

  // Copy into a fresh folder, then switch the current pointer by an atomic rename.
  std::error_code ec;
  fs::path builds = root_ / "builds";
  fs::create_directories(builds, ec);
  if (ec) return Result<Json>::failure("创建发布目录失败: " + ec.message());
  std::string folder = folder_name(build_id);
  // Copying into a separately named staging folder leaves any folder with the target name complete
  // until the rename below.
  fs::path staging = builds / (folder + ".tmp-" + new_record_id(""));
  fs::copy(dist, staging, fs::copy_options::recursive, ec);
  if (ec) {
    // The partial copy is removed so failed publishes leave no staging folders behind.
    fs::remove_all(staging, ec);
    return Result<Json>::failure("复制前端文件失败: " + ec.message());
  }
  fs::path target = builds / folder;
  // A build id already on disk is replaced: the old folder goes first so the rename can take its
  // name.
  fs::remove_all(target, ec);
  fs::rename(staging, target, ec);
  if (ec) return Result<Json>::failure("发布失败: " + ec.message());

  manifest["ok"] = true;
  // This exact text is stored next to its signature because a verifier must check these bytes;
  // dumping the manifest again later need not reproduce them.
  const std::string manifest_text = manifest.dump();
  auto signature = sign(manifest_text);
  if (!signature) return Result<Json>::failure(signature.error());
  auto written = write_pointer(root_, folder, manifest, manifest_text, signature.value());
  if (!written) return Result<Json>::failure(written.error());
  return Result<Json>::success(manifest);
}

std::optional<PublishedBuild> Publisher::current() const {
  auto text = read_file(root_ / "current.json");
  if (!text) return std::nullopt;
  Json pointer = Json::parse(*text, nullptr, false);
  if (!pointer.is_object() || !pointer.contains("manifest") ||
      !pointer.value("folder", Json()).is_string()) {
    return std::nullopt;
  }
  std::string folder = pointer["folder"].get<std::string>();
  // A folder name that folder_name would rewrite, including empty, "." and "..", is refused, so
  // the pointer cannot direct reads outside builds/.
  if (folder != folder_name(folder)) return std::nullopt;
  // Builds published by earlier versions have no stored bytes: their manifest as JSON text.
  const Json stored_text = pointer.value("manifestText", Json());
  const Json signature = pointer.value("signature", Json());
  return PublishedBuild{
      pointer["manifest"],
      stored_text.is_string() ? stored_text.get<std::string>() : pointer["manifest"].dump(),
      signature.is_string() ? signature.get<std::string>() : std::string(),
      root_ / "builds" / folder};
}

std::optional<fs::path> Publisher::asset(const std::string& name) const {
  if (!valid_asset_name(name)) return std::nullopt;
  auto build = current();
  if (!build) return std::nullopt;
  return build_asset(build->folder, name);
}

std::optional<fs::path> Publisher::site_file(const std::string& url_path) const {
  auto build = current();
  if (!build) return std::nullopt;
  fs::path index = build->folder / "index.html";
  fs::path relative;
  std::stringstream parts(url_path);
  std::string part;
  // Empty and "." parts are dropped, so "//app/./main.js" resolves like "app/main.js".
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == ".") continue;
    // Anything that could leave the build folder gets the start page instead.
    if (part == ".." || part.find('\\') != std::string::npos ||
        part.find('\0') != std::string::npos) {
      return index;
    }
    relative /= part;
  }
  // The bare root and any path that is not a regular file get index.html, so client-side routes
  // such as /reports/today load the start page.
  if (relative.empty()) return index;
  std::error_code ec;
  fs::path file = build->folder / relative;
  if (fs::is_regular_file(file, ec)) return file;
  return index;
}

}  // namespace norvale
