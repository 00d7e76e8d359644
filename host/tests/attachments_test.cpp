/*
 * Tests decode_base64 and save_temp_image, which turns a data URL or bare Base64 text into a
 * picture file in the norvale-dashboard-attachments folder under TMPDIR. Decoding and the
 * extension check come first, so bad input leaves no folder behind. The folder is refused if it is
 * a symbolic link or belongs to another user. Otherwise it is made or reused, with access
 * tightened to the owner only. Each picture gets a distinct shot-<digits> name and owner read and
 * write only. The fixture points TMPDIR at a scratch folder so every case starts empty.
 */
#include "host/agent/attachments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "host/tests/delivery_test_support.h"

namespace norvale {
namespace {

using norvale::testing::EnvOverride;
using norvale::testing::read_all;
using norvale::testing::ScratchFolder;
using ::testing::MatchesRegex;
namespace fs = std::filesystem;

TEST(Base64, DecodesTheStandardAlphabet) {
  // Decoding stops at the first "=", leftover bits that do not fill a byte are dropped, and space,
  // CR, LF, tab and form feed are skipped. For "+/+/", the values 62, 63, 62, 63 give the bits
  // 111110 111111 111110 111111, which regroup into the bytes FB FF BF.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QUI=QUJD", "AB"},  // everything after "=" is ignored
      {"QQ", "A"},         // leftover bits are dropped
      {" QU\r\nJ\tD\f\n", "ABC"},
      {"", ""},
      {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& [text, bytes] : cases) {
    auto decoded = decode_base64(text);
    ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error();
    EXPECT_EQ(decoded.value(), bytes) << text;
  }
}

TEST(Base64, RefusesBytesOutsideTheAlphabet) {
  // The URL-safe characters "-" and "_" are not part of this alphabet.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"QUJ-", "非法字符: -"},
      {"QU_D", "非法字符: _"},
      {"QU\vD", "非法字符: \v"},  // vertical tab is not white space here
      {"QU\xe9", "非法字符: é"},  // a byte above 127 shows as its Latin-1 character
  };
  for (const auto& [text, error] : cases) {
    auto decoded = decode_base64(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error(), error);
  }
}

class SaveTempImageTest : public ::testing::Test {
 protected:
  // Pointing TMPDIR at the scratch folder puts the attachments folder where folder() looks.
  void SetUp() override { env.set("TMPDIR", tmp.path().string()); }
  fs::path folder() const { return tmp / "norvale-dashboard-attachments"; }

  ScratchFolder tmp;
  EnvOverride env;
};

TEST_F(SaveTempImageTest, SavesTheDecodedBytesUnderTheTemporaryFolder) {
  // The first bytes of a JPEG file, broken into lines as some encoders do.
  const std::string jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11);
  // The data URL prefix is dropped and the line feed inside the Base64 is skipped. The 16
  // characters decode to 12 bytes, less one for the padding, giving the 11 bytes in jpeg.
  auto saved = save_temp_image("data:image/jpeg;base64,/9j/4AAQ\nSkZJRgA=", std::string("jpg"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_THAT(saved.value(), MatchesRegex(folder().string() + "/shot-[0-9]+\\.jpg"));
  EXPECT_EQ(read_all(saved.value()), jpeg);

  saved = save_temp_image("QUJD", std::nullopt);  // bare Base64, no extension
  ASSERT_TRUE(saved.ok()) << saved.error();
  // Without an extension, the file is named .png.
  EXPECT_THAT(saved.value(), MatchesRegex(".*/shot-[0-9]+\\.png"));
  EXPECT_EQ(read_all(saved.value()), "ABC");
}

TEST_F(SaveTempImageTest, PicturesSavedInTheSameMillisecondAreKeptApart) {
  std::set<std::string> paths;
  // Twenty saves in a row must give twenty distinct paths, so a shared timestamp cannot make two
  // names collide.
  for (int i = 0; i < 20; ++i) {
    auto saved = save_temp_image("data:image/png;base64,QUJD", std::string("png"));
    ASSERT_TRUE(saved.ok()) << saved.error();
    paths.insert(saved.value());
  }
  EXPECT_EQ(paths.size(), 20u);
  for (const auto& path : paths) EXPECT_EQ(read_all(path), "ABC");
}

TEST_F(SaveTempImageTest, FailuresWriteNothing) {
  // The decode error is reported with its own prefix ahead of decode_base64's text.
  auto saved = save_temp_image("data:image/png;base64,QU_D", std::nullopt);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "图片解码失败: 非法字符: _");
  EXPECT_FALSE(fs::exists(folder()));

  // Extensions that could climb out of the folder or name a subfolder are refused.
  for (const std::string ext : {"../../escaped", "a/b", "a\\b"}) {
    saved = save_temp_image("QUJD", ext);
    ASSERT_FALSE(saved.ok()) << ext;
    EXPECT_EQ(saved.error(), "图片扩展名无效: " + ext);
  }
  EXPECT_FALSE(fs::exists(folder()));
  // Nothing at all was created in TMPDIR, so every check ran before the folder was made.
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// Only the permission bits, read without following a symbolic link, so a link is judged on itself.
fs::perms mode_of(const fs::path& path) {
  return fs::symlink_status(path).permissions() & fs::perms::mask;
}

TEST_F(SaveTempImageTest, PicturesStayPrivateToThisUser) {
  auto saved = save_temp_image("QUJD", std::nullopt);
  ASSERT_TRUE(saved.ok()) << saved.error();
  // The folder is owner-only (0700) and the picture is owner read and write (0600).
  EXPECT_EQ(mode_of(folder()), fs::perms::owner_all);
  EXPECT_EQ(mode_of(saved.value()), fs::perms::owner_read | fs::perms::owner_write);

  // A folder of this user's that others could read is tightened; what it holds is kept.
  fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  saved = save_temp_image("QUJD", std::string("png"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(mode_of(folder()), fs::perms::owner_all);
  // Two entries: the first picture was kept beside the new one.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 2);
}

TEST_F(SaveTempImageTest, OnlyPictureExtensionsAreTaken) {
  // Case does not matter for the allowed names, and the file keeps the extension exactly as given.
  for (const std::string ext : {"png", "jpg", "jpeg", "gif", "webp", "bmp", "PNG", "JpEg"}) {
    auto saved = save_temp_image("QUJD", ext);
    ASSERT_TRUE(saved.ok()) << ext << ": " << saved.error();
    EXPECT_TRUE(saved.value().ends_with("." + ext)) << saved.value();
  }
  // Anything else is refused as given, including a trailing space, a leading dot, a double
  // extension and a longer name.
  for (const std::string ext : {"", "svg", "html", "sh", "exe", "png.sh", "png ", ".png", "pngx"}) {
    auto saved = save_temp_image("QUJD", ext);
    ASSERT_FALSE(saved.ok()) << ext;
    EXPECT_EQ(saved.error(), "图片扩展名无效: " + ext);
  }
}

// Someone else on the PC got to the shared temporary folder first.
TEST_F(SaveTempImageTest, AFolderThatIsNotThisUsersOwnIsRefused) {
  const fs::path elsewhere = tmp / "elsewhere";
  struct Case {
    std::string name;
    std::function<bool()> plant;  // false when this run cannot set the case up (last case only)
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a symbolic link to a folder",
       [&] {
         fs::create_directory(elsewhere);
         fs::create_directory_symlink(elsewhere, folder());
         return true;
       },
       "附件目录是符号链接，已拒绝使用: " + folder().string()},
      {"a dangling symbolic link",
       [&] {
         fs::create_directory_symlink(elsewhere, folder());
         return true;
       },
       "附件目录是符号链接，已拒绝使用: " + folder().string()},
      {"a folder of another user",
       [&] {
         fs::create_directory(folder());
         fs::permissions(folder(), fs::perms::all);
         // The folder is opened to everyone first, so the refusal cannot rest on its mode. A chown
         // to another owner fails without privilege, which plant reports as false.
         return ::chown(folder().c_str(), 65534, 65534) == 0;
       },
       "附件目录属于其他用户，已拒绝使用: " + folder().string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with neither path present.
    fs::remove_all(folder());
    fs::remove_all(elsewhere);
    // GTEST_SKIP ends the whole test, which is why only the last case may return false.
    if (!c.plant()) GTEST_SKIP() << "giving a folder to another user needs root";
    // Taken before the save, so any change made to what was found can be detected afterwards.
    const auto planted = fs::symlink_status(folder());
    auto saved = save_temp_image("QUJD", std::nullopt);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), c.error);
    // Nothing written anywhere and nothing changed on what was found.
    EXPECT_EQ(fs::symlink_status(folder()).permissions(), planted.permissions());
    if (fs::is_directory(fs::symlink_status(folder()))) {
      EXPECT_TRUE(fs::is_empty(folder()));
    }
    if (fs::exists(elsewhere)) {
      EXPECT_TRUE(fs::is_empty(elsewhere));
    }
  }
}

TEST_F(SaveTempImageTest, FolderThatCannotBeCreatedIsReported) {
  // A regular file where the folder belongs makes creating the folder fail.
  norvale::testing::write_all(folder(), "a file where the folder belongs");
  auto saved = save_temp_image("QUJD", std::nullopt);
  ASSERT_FALSE(saved.ok());
  EXPECT_THAT(saved.error(), ::testing::StartsWith("创建目录失败: "));
}

}  // namespace
}  // namespace norvale
