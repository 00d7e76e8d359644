#include "host/platform/paths.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "host/platform/text.h"
#include "host/tests/delivery_test_support.h"

namespace norvale {
namespace {

using testing::EnvOverride;
namespace fs = std::filesystem;

TEST(EnvVar, AbsentOrNotUtf8CountsAsNotSet) {
  EnvOverride env;
  env.set("NORVALE_TEST_VALUE", "C:\\Users\\店长\\AppData");
  env.set("NORVALE_TEST_BROKEN", "C:\\Users\\\xff\xfe");
  env.unset("NORVALE_TEST_ABSENT");
  EXPECT_EQ(env_var("NORVALE_TEST_VALUE"), "C:\\Users\\店长\\AppData");
  EXPECT_EQ(env_var("NORVALE_TEST_BROKEN"), std::nullopt);
  EXPECT_EQ(env_var("NORVALE_TEST_ABSENT"), std::nullopt);
}

TEST(UserFolders, WindowsNamesFirstThenXdgThenHome) {
  struct Case {
    const char* windows;  // APPDATA / LOCALAPPDATA
    const char* xdg;      // XDG_CONFIG_HOME / XDG_DATA_HOME
    const char* home;
    std::optional<fs::path> roaming, local;
  };
  const Case cases[] = {
      {"/w", "/x", "/h", fs::path("/w"), fs::path("/w")},
      {nullptr, "/x", "/h", fs::path("/x"), fs::path("/x")},
      {"", "", "/h", fs::path("/h/.config"), fs::path("/h/.local/share")},
      {nullptr, nullptr, "/h", fs::path("/h/.config"), fs::path("/h/.local/share")},
      {nullptr, nullptr, nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EnvOverride env;
    const auto put = [&](const char* name, const char* value) {
      value ? env.set(name, value) : env.unset(name);
    };
    put("APPDATA", c.windows);
    put("LOCALAPPDATA", c.windows);
    put("XDG_CONFIG_HOME", c.xdg);
    put("XDG_DATA_HOME", c.xdg);
    put("HOME", c.home);
    SCOPED_TRACE(std::string("windows=") + (c.windows ? c.windows : "<unset>") +
                 " xdg=" + (c.xdg ? c.xdg : "<unset>"));
    EXPECT_EQ(roaming_base(), c.roaming);
    EXPECT_EQ(local_base(), c.local);
  }
}

TEST(SystemFolders, TempExecutableAndCurrent) {
  {
    EnvOverride env;
    env.set("TMPDIR", "/var/tmp");
    EXPECT_EQ(temp_dir(), fs::path("/var/tmp"));
  }
  const auto exe = executable_dir();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(fs::exists(*exe / fs::path(program_invocation_name).filename()));
  EXPECT_EQ(current_dir(), fs::current_path());
}

TEST(Text, Utf8ValidityAndReplacement) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const Case cases[] = {
      {"诺维 abc", true, "诺维 abc"},
      {"a\xC0\xAF"
       "b",
       false,
       "a\uFFFD\uFFFD"
       "b"},                                          // overlong "/"
      {"\xED\xA0\x80", false, "\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xE8\xAF", false, "\uFFFD"},                  // cut short
      {"\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.bytes;
  }
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_whitespace(" \t\r\n\u3000http://a\u00A0b \u3000\n"), "http://a\u00A0b");
  EXPECT_EQ(trim_whitespace("\u3000\u2028 "), "");
  EXPECT_EQ(trim_whitespace("\xE3\x80"), "\xE3\x80");  // a broken sequence is not white space
  EXPECT_TRUE(is_blank("  \r\n\t"));
  EXPECT_FALSE(is_blank(" x "));
}

TEST(Text, UnsignedNumbers) {
  struct Case {
    const char* text;
    bool ok;
    unsigned long long value;
  };
  const Case cases[] = {{"8911", true, 8911},   {"+80", true, 80},   {"0", true, 0},
                        {"65535", true, 65535}, {"65536", false, 0}, {"", false, 0},
                        {"+", false, 0},        {"++1", false, 0},   {"-1", false, 0},
                        {"80a", false, 0},      {" 80", false, 0}};
  for (const auto& c : cases) {
    unsigned long long value = 0;
    EXPECT_EQ(parse_unsigned(c.text, 65535, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace norvale
