// The GTK-free parts of the window shell: which pages may call the bridge, how a call from the
// page is checked, and the web UI files carried in the executable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/shell/bridge.h"
#include "host/shell/embedded_files.h"
#include "host/shell/origin.h"

namespace norvale {
namespace {

using nlohmann::json;

OriginPolicy policy_with_grant() {
  OriginPolicy policy = static_bridge_origins();
  policy.allow(parse_origin("http://127.0.0.1:17651").value());
  return policy;
}

TEST(BridgeOrigins, OnlyTheExactSchemeHostAndPortOfAnAllowedOriginPass) {
  const OriginPolicy policy = policy_with_grant();
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"norvale://localhost/index.html", true},
      {"norvale://localhost/", true},
      {"http://127.0.0.1:17650/", true},
      {"http://127.0.0.1:17650", true},
      {"http://localhost:17650/assets/index.js?v=1#top", true},
      {"HTTP://LocalHost:17650/", true},
      {"http://127.0.0.1:17651/index.html", true},  // granted at window set-up
      {"http://127.0.0.1:17650.evil/", false},
      {"http://127.0.0.1:17650.evil.example/", false},
      {"http://127.0.0.1:17651.evil/", false},
      {"http://127.0.0.1:176500/", false},
      {"http://127.0.0.1:17652/", false},
      {"http://127.0.0.1/", false},
      {"https://127.0.0.1:17650/", false},
      {"http://localhost:17651/", false},  // the grant names 127.0.0.1 only
      {"http://localhost.:17650/", false},
      {"http://evil.example:17650/", false},
      {"http://127.0.0.1:17650@evil.example/", false},
      {"http://evil.example/?http://127.0.0.1:17650/", false},
      {"norvale://evil/index.html", false},
      {"norvale-x://localhost/", false},
      {"file:///tmp/index.html", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(policy.allows_url(c.url), c.allowed) << c.url;
}

TEST(BridgeOrigins, ParsingNamesWhatIsWrong) {
  EXPECT_EQ(parse_origin("127.0.0.1:17650").error(), "缺少协议名");
  EXPECT_EQ(parse_origin("mailto:a@b.example").error(), "缺少主机名");
  EXPECT_EQ(parse_origin("://x").error(), "缺少协议名");
  EXPECT_EQ(parse_origin("http://127.0.0.1:99999").error(), "端口无效");
  EXPECT_EQ(parse_origin("http://[::1]:17650/").value().text(), "http://[::1]:17650");
  EXPECT_EQ(parse_origin("http://example.test/a").value().text(), "http://example.test:80");
}

class BridgeGateTest : public ::testing::Test {
 protected:
  BridgeCommands commands() {
    BridgeCommands c;
    c.exists = [](const std::string& name) { return name == "read_server_config"; };
    c.runs_in_background = [](const std::string&) { return false; };
    c.dispatch = [](const std::string&, const json&) {
      return Result<nlohmann::ordered_json>::success("");
    };
    return c;
  }
  std::string message(json fields) {
    if (!fields.contains("secret")) fields["secret"] = secret;
    return fields.dump();
  }

  std::string secret = make_bridge_secret();
  BridgeGate gate{secret, policy_with_grant(), commands()};
};

TEST_F(BridgeGateTest, AcceptsCallsOfAllowedPagesThatCarryTheSecret) {
  auto call = gate.accept("http://127.0.0.1:17651/index.html",
                          message({{"kind", "invoke"}, {"command", "read_server_config"}}));
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().kind, BridgeCall::Kind::kInvoke);
  EXPECT_EQ(call.value().name, "read_server_config");
  EXPECT_EQ(call.value().args, json::object());

  call = gate.accept(
      "norvale://localhost/index.html",
      message({{"kind", "invoke"}, {"command", "read_server_config"}, {"args", {{"a", 1}}}}));
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call.value().args, (json{{"a", 1}}));

  call = gate.accept("http://localhost:17650/",
                     message({{"kind", "listen"}, {"event", "agent://chunk"}}));
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call.value().kind, BridgeCall::Kind::kListen);
  EXPECT_EQ(call.value().name, "agent://chunk");
}

TEST_F(BridgeGateTest, RefusesOtherOriginsWrongSecretsAndMalformedCalls) {
  const std::string ok_call = message({{"kind", "invoke"}, {"command", "read_server_config"}});
  struct Case {
    std::string uri;
    std::string message;
    std::string error;
  };
  const Case cases[] = {
      {"http://127.0.0.1:17650.evil/", ok_call, "拒绝访问: 页面来源无法识别，不能调用桥接"},
      {"http://127.0.0.1:17652/", ok_call, "拒绝访问: 来源 http://127.0.0.1:17652 没有桥接权限"},
      {"https://localhost:17650/", ok_call, "拒绝访问: 来源 https://localhost:17650 没有桥接权限"},
      {"about:blank", ok_call, "拒绝访问: 页面来源无法识别，不能调用桥接"},
      {"http://127.0.0.1:17650/",
       message({{"kind", "invoke"}, {"command", "read_server_config"}, {"secret", "guess"}}),
       "拒绝访问: 桥接凭据无效"},
      {"http://127.0.0.1:17650/",
       json{{"kind", "invoke"}, {"command", "read_server_config"}}.dump(),
       "拒绝访问: 桥接凭据无效"},
      {"http://127.0.0.1:17650/",
       message({{"kind", "invoke"}, {"command", "read_server_config"}, {"secret", 42}}),
       "拒绝访问: 桥接凭据无效"},
      {"http://127.0.0.1:17650/", "not json", "桥接消息格式错误"},
      {"http://127.0.0.1:17650/", message({{"kind", "invoke"}, {"command", "rm_rf"}}),
       "未知命令: rm_rf"},
      {"http://127.0.0.1:17650/",
       message({{"kind", "invoke"}, {"command", "read_server_config"}, {"args", "x"}}),
       "命令 read_server_config 的参数必须是 JSON 对象"},
      {"http://127.0.0.1:17650/", message({{"kind", "listen"}}), "桥接消息格式错误: 缺少事件名"},
      {"http://127.0.0.1:17650/", message({{"kind", "eval"}}), "桥接消息格式错误"},
  };
  for (const auto& c : cases) {
    const auto call = gate.accept(c.uri, c.message);
    ASSERT_FALSE(call.ok()) << c.uri << " " << c.message;
    EXPECT_EQ(call.error(), c.error) << c.uri << " " << c.message;
  }
}

TEST(BridgeReplies, CarryTheResultOrTheErrorAndSurviveInvalidUtf8) {
  EXPECT_EQ(encode_reply(Result<nlohmann::ordered_json>::success(
                nlohmann::ordered_json{{"updated", false}, {"current", "b1"}})),
            R"({"ok":true,"value":{"updated":false,"current":"b1"}})");
  EXPECT_EQ(encode_reply(Result<nlohmann::ordered_json>::failure("写入失败: \xff")),
            "{\"ok\":false,\"error\":\"写入失败: \xEF\xBF\xBD\"}");
  EXPECT_EQ(
      event_script("ab", "agent://chunk", json{{"text", "</script>'"}}),
      R"JS((function (deliver) { if (deliver) deliver("agent://chunk", {"text":"</script>'"}); })(window['__norvale_event_ab']);)JS");
}

TEST(BridgeScript, NamesTheAllowedOriginsAndTheLaunchSecret) {
  const std::string secret = make_bridge_secret();
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_NE(secret, make_bridge_secret());
  const std::string script = bridge_script(secret, policy_with_grant());
  EXPECT_THAT(
      script,
      ::testing::HasSubstr(
          R"(["norvale://localhost","http://127.0.0.1:17650","http://localhost:17650","http://127.0.0.1:17651"])"));
  EXPECT_THAT(script, ::testing::HasSubstr("'" + secret + "'"));
  EXPECT_THAT(script, ::testing::HasSubstr("__NORVALE_IPC__"));
}

// "hello, 诺维" compressed with Brotli.
constexpr unsigned char kHello[] = {11, 6,   128, 104, 101, 108, 108, 111, 44,
                                    32, 232, 175, 186, 231, 187, 180, 3};
constexpr unsigned char kBroken[] = {11, 6, 128, 104, 101};

TEST(EmbeddedFiles, FindsFilesByRequestPathAndDecompressesThem) {
  const EmbeddedFile files[] = {
      {"index.html", kHello, sizeof kHello, 13},
      {"assets/index-1a2b.js", kBroken, sizeof kBroken, 13},
  };
  for (const char* path : {"/", "", "/index.html", "index.html", "/index.html?x=1", "/#top"}) {
    const EmbeddedFile* file = find_embedded_file(files, path);
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(file->path, "index.html");
  }
  EXPECT_EQ(find_embedded_file(files, "/assets/index-1a2b.js")->path, "assets/index-1a2b.js");
  EXPECT_EQ(find_embedded_file(files, "/assets/missing.js"), nullptr);
  EXPECT_EQ(find_embedded_file(files, "/../index.html"), nullptr);

  EXPECT_EQ(decompress_embedded_file(files[0]).value(), "hello, 诺维");
  EXPECT_EQ(decompress_embedded_file(files[1]).error(), "内置页面文件损坏: assets/index-1a2b.js");

  EXPECT_EQ(mime_type_for("index.html"), "text/html");
  EXPECT_EQ(mime_type_for("assets/index-1A2B.JS"), "text/javascript");
  EXPECT_EQ(mime_type_for("assets/index-1a2b.css"), "text/css");
  EXPECT_EQ(mime_type_for("assets/client-version.json"), "application/json");
  EXPECT_EQ(mime_type_for("assets/.js"), "application/octet-stream");
  EXPECT_EQ(mime_type_for("LICENSE"), "application/octet-stream");
}

}  // namespace
}  // namespace norvale
