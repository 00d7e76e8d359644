// Publishing a built web UI and handing it to desktop hosts and browsers.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>

#include "host/tests/signing_key_support.h"
#include "service/crypto.h"
#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

namespace fs = std::filesystem;

// Any missing parent directories are created first. The text is written in binary mode, so NUL
// bytes and UTF-8 land unchanged, and an existing file is replaced.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Each test gets two temporary directories: data is the service's data directory that publish
// writes into, and dist_root holds the build folders that make_dist creates.
class PublishTest : public ::testing::Test {
 protected:
  // A small build as the web UI's build writes it.
  fs::path make_dist(const std::string& build_id, const std::string& js_body,
                     const std::string& js_hash_override = "") {
    // Each build gets its own folder named by build_id, so several builds can sit side by side
    // under dist_root.
    fs::path dist = dist_root.path() / build_id;
    // The asset name carries the first 8 hex digits of the content's SHA-256. Two builds with the
    // same JS body therefore get the same file name and the same digest.
    std::string js = "index-" + sha256_hex(js_body).substr(0, 8) + ".js";
    std::string css_body = "body{color:#fff}\n";
    std::string css = "index-" + sha256_hex(css_body).substr(0, 8) + ".css";
    write(dist / "index.html",
          "<!doctype html><div id=root></div><script src=\"/assets/" + js + "\"></script>");
    write(dist / "assets" / js, js_body);
    write(dist / "assets" / css, css_body);
    // The manifest records short 8-hex digests and the JS size. A non-empty js_hash_override
    // replaces the JS digest, so a test can publish a manifest that disagrees with its own file.
    Json manifest = {
        {"buildId", build_id},
        {"notes", "更新说明"},
        {"js", js},
        {"css", css},
        {"jsHash", js_hash_override.empty() ? sha256_hex(js_body).substr(0, 8) : js_hash_override},
        {"cssHash", sha256_hex(css_body).substr(0, 8)},
        {"size", js_body.size()},
        {"publishedAt", "2026-10-01T00:00:00Z"}};
    write(dist / "assets" / "client-version.json", manifest.dump());
    return dist;
  }

  TempDir data;
  TempDir dist_root;
};

TEST_F(PublishTest, APublishedBuildIsServedByteForByte) {
  // Before anything is published, the endpoint still answers 200, but ok is not true. This first
  // process is stopped here, and later checks start a new one on the same data directory.
  ServiceProcess before(data.path());
  Reply none = Client(before.port()).get("/api/client-version");
  EXPECT_EQ(none.status, 200);
  EXPECT_NE(none.json["ok"], true);
  before.stop();

  // The body mixes UTF-8, a long run of one byte and an embedded NUL; the length-5 constructor
  // keeps "\0tail" whole. A byte-exact comparison then catches any text-mode or C-string handling
  // of the asset.
  std::string js_body =
      "console.log('诺维');\n" + std::string(100000, 'x') + std::string("\0tail", 5);
  fs::path dist = make_dist("20261001-1200-abcdef12", js_body);
  std::string output;
  ASSERT_EQ(run_binary({"publish", dist.string(), "--data", data.path().string()}, &output), 0)
      << output;
  // A rebuild with the same digests is not stored again; the published build stays.
  fs::path rebuilt = make_dist("20261001-1300-abcdef13", js_body);
  ASSERT_EQ(run_binary({"publish", rebuilt.string(), "--data", data.path().string()}, &output), 0);
  EXPECT_NE(output.find("不再重复发布"), std::string::npos) << output;
  // Counting the entries under publish/builds shows that the second publish stored nothing new.
  size_t builds = 0;
  for ([[maybe_unused]] const auto& entry :
       fs::directory_iterator(data.path() / "publish" / "builds")) {
    builds += 1;
  }
  EXPECT_EQ(builds, 1u);

  ServiceProcess service(data.path());
  Client anonymous(service.port());  // the host asks without a token
  Reply manifest = anonymous.get("/api/client-version");
  ASSERT_EQ(manifest.status, 200);
  EXPECT_EQ(manifest.json["ok"], true);
  EXPECT_EQ(manifest.json["buildId"], "20261001-1200-abcdef12");
  EXPECT_EQ(manifest.json["notes"], "更新说明");
  // For each asset, the served body must equal the file in the build folder, and its SHA-256
  // prefix must equal the manifest's jsHash or cssHash.
  for (const char* key : {"js", "css"}) {
    std::string name = manifest.json[key];
    Reply asset = anonymous.get("/api/client-asset/" + name);
    EXPECT_EQ(asset.status, 200) << name;
    std::ifstream in(dist / "assets" / name, std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(asset.body, expected) << name;
    EXPECT_EQ(sha256_hex(asset.body).substr(0, 8), manifest.json[std::string(key) + "Hash"]);
  }

  // Names are checked as the host checks them.
  for (const char* bad :
       {"..%2Fx.js", "main.js", "index-abc.txt", "index-..%2F..%2Fnorvale.db.js"}) {
    // Names with an encoded slash, without the index- prefix, or with the wrong extension are all
    // rejected with 400.
    EXPECT_EQ(anonymous.get(std::string("/api/client-asset/") + bad).status, 400) << bad;
  }
  // A name that passes the checks but matches no file gives 404, which keeps the name check apart
  // from the lookup.
  EXPECT_EQ(anonymous.get("/api/client-asset/index-00000000.js").status, 404);

  // Browsers get the build at /, with unknown paths falling back to its start page.
  Reply root = anonymous.get("/");
  EXPECT_EQ(root.status, 200);
  EXPECT_NE(root.body.find("<div id=root>"), std::string::npos);
  // Any path that is not a file of the build, including one that tries to climb out with ..,
  // returns the same start page.
  EXPECT_EQ(anonymous.get("/finance/ledger").body, root.body);
  EXPECT_EQ(anonymous.get("/../../norvale.db").body, root.body);
  // Files under /assets are served from the build exactly as they were written.
  EXPECT_EQ(anonymous.get("/assets/" + manifest.json["js"].get<std::string>()).body, js_body);
  // Unknown /api paths do not fall back to the start page; without a token they answer 401.
  EXPECT_EQ(anonymous.get("/api/no-such-thing").status, 401);
}

TEST_F(PublishTest, ANewerPublishReplacesTheCurrentBuildAndABrokenOneIsRefused) {
  ASSERT_EQ(
      run_binary({"publish", make_dist("build-1", "one").string(), "--data", data.path().string()}),
      0);
  std::string output;
  // The override makes the manifest's jsHash disagree with the file, so publish exits non-zero and
  // its output names the failed check.
  EXPECT_NE(run_binary({"publish", make_dist("build-bad", "two", "deadbeef").string(), "--data",
                        data.path().string()},
                       &output),
            0);
  EXPECT_NE(output.find("校验"), std::string::npos) << output;
  // A build folder that does not exist also makes publish fail.
  EXPECT_NE(run_binary({"publish", (dist_root.path() / "missing").string(), "--data",
                        data.path().string()}),
            0);

  ServiceProcess service(data.path());
  // Neither failed publish replaced build-1 as the current build.
  EXPECT_EQ(Client(service.port()).get("/api/client-version").json["buildId"], "build-1");
  // Publishing while the service runs takes effect at once.
  ASSERT_EQ(run_binary({"publish", make_dist("build-3", "three").string(), "--data",
                        data.path().string()}),
            0);
  // The running service serves build-3 and its asset right after the publish, without a restart.
  Reply manifest = Client(service.port()).get("/api/client-version");
  EXPECT_EQ(manifest.json["buildId"], "build-3");
  EXPECT_EQ(Client(service.port())
                .get("/api/client-asset/" + manifest.json["js"].get<std::string>())
                .body,
            "three");
}

// Reads a whole file in binary mode; a file that cannot be opened gives an empty string.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 64-byte signature encodes to 88 base64 characters, and EVP_DecodeBlock counts 88 / 4 × 3 = 66
// bytes, padding included. So 66 is the only length accepted, and only the first 64 decoded bytes
// are verified. A null digest in EVP_DigestVerifyInit is the one-shot form that Ed25519 keys use.
bool verifies(const std::string& public_pem, const std::string& bytes, const std::string& base64) {
  BIO* bio = BIO_new_mem_buf(public_pem.data(), static_cast<int>(public_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  unsigned char signature[96] = {};
  const int decoded =
      EVP_DecodeBlock(signature, reinterpret_cast<const unsigned char*>(base64.data()),
                      static_cast<int>(base64.size()));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // The && chain skips verification when the key did not parse or the length is wrong. The context
  // and key are freed on every path, and the OpenSSL free functions accept null.
  const bool ok =
      key != nullptr && decoded == 66 &&
      EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
      EVP_DigestVerify(ctx, signature, 64, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

TEST_F(PublishTest, SignedManifestIsServedAsTheExactBytesItsSignatureCovers) {
  TempDir keys;
  SigningKey key;
  key.write_private_pem(keys.path() / "update-signing-key.pem");
  write(keys.path() / "public.pem", key.public_pem());
  // A P-256 EC key, written as a valid unencrypted PEM private key, shows that a key of the wrong
  // algorithm is refused with its own message.
  EVP_PKEY* ec = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  FILE* f = std::fopen((keys.path() / "ec.pem").c_str(), "w");
  PEM_write_PrivateKey(f, ec, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  EVP_PKEY_free(ec);

  const std::string js_body = "console.log('signed');\n";
  const fs::path dist = make_dist("20261002-0900-signed", js_body);
  // The three bad keys are an absent file, a public-key PEM, and the EC key. Each expected message
  // quotes the full path.
  const std::pair<std::string, std::string> bad_keys[] = {
      {"missing.pem", "发布失败: 读不到签名私钥 " + (keys.path() / "missing.pem").string() +
                          ": No such file or directory"},
      {"public.pem", "发布失败: 签名私钥 " + (keys.path() / "public.pem").string() +
                         " 不是 PEM 格式的私钥（或设有口令）"},
      {"ec.pem", "发布失败: 签名私钥 " + (keys.path() / "ec.pem").string() + " 不是 Ed25519 密钥"},
  };
  // Every bad key makes publish exit with code 1 and leaves no current.json, so a failed signing
  // publishes nothing.
  for (const auto& [file, error] : bad_keys) {
    std::string output;
    EXPECT_EQ(run_binary({"publish", dist.string(), "--sign-key", (keys.path() / file).string(),
                          "--data", data.path().string()},
                         &output),
              1);
    EXPECT_NE(output.find(error), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(data.path() / "publish" / "current.json")) << file;
  }

  std::string output;
  ASSERT_EQ(run_binary(
                {"publish", dist.string(), "--sign-key",
                 (keys.path() / "update-signing-key.pem").string(), "--data", data.path().string()},
                &output),
            0)
      << output;
  EXPECT_NE(output.find("（清单已签名）"), std::string::npos) << output;
  // current.json keeps the manifest as manifestText, the string the service serves as the body of
  // /api/client-version.
  const Json stored = Json::parse(read_text(data.path() / "publish" / "current.json"));

  ServiceProcess service(data.path());
  // A plain httplib client is used here so that the raw body and the X-Build-Signature header can
  // be read as received.
  httplib::Client client("127.0.0.1", service.port());
  auto answer = client.Get("/api/client-version");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, stored["manifestText"].get<std::string>());
  EXPECT_TRUE(
      verifies(key.public_pem(), answer->body, answer->get_header_value("X-Build-Signature")));
  // Appending one space makes verification fail, so the signature covers the served bytes exactly.
  EXPECT_FALSE(verifies(key.public_pem(), answer->body + " ",
                        answer->get_header_value("X-Build-Signature")));
  const Json manifest = Json::parse(answer->body);
  EXPECT_EQ(manifest["ok"], true);
  EXPECT_EQ(manifest["jsSha256"], sha256_hex(js_body));
  EXPECT_EQ(manifest["jsSize"], js_body.size());
  EXPECT_EQ(manifest["cssSha256"], sha256_hex("body{color:#fff}\n"));
  // 17 is the byte length of the CSS body: 16 characters plus the newline.
  EXPECT_EQ(manifest["cssSize"], 17);

  // The same files published again without a key stay as they are, signature included.
  ASSERT_EQ(run_binary({"publish", dist.string(), "--data", data.path().string()}), 0);
  auto again = client.Get("/api/client-version");
  EXPECT_EQ(again->body, answer->body);
  EXPECT_EQ(again->get_header_value("X-Build-Signature"),
            answer->get_header_value("X-Build-Signature"));

  // Without a key the manifest carries the full digests all the same, and no signature.
  service.stop();
  // A separate data directory gives a build that was only ever published without a key.
  TempDir unsigned_data;
  ASSERT_EQ(run_binary({"publish", dist.string(), "--data", unsigned_data.path().string()}), 0);
  ServiceProcess unsigned_service(unsigned_data.path());
  auto plain = httplib::Client("127.0.0.1", unsigned_service.port()).Get("/api/client-version");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_header("X-Build-Signature"));
  EXPECT_EQ(Json::parse(plain->body)["jsSha256"], sha256_hex(js_body));
  // Parsed and dumped again, the unsigned manifest equals the signed one, so the signature header
  // is the only difference.
  EXPECT_EQ(Json::parse(plain->body).dump(), Json::parse(answer->body).dump());
}

}  // namespace
}  // namespace norvale::testing
