#include "host/shell/page_files.h"

#include <gtest/gtest.h>

#include "host/delivery/updater.h"
#include "host/tests/delivery_test_support.h"

namespace norvale {
namespace {

using testing::ScratchFolder;
using testing::write_all;
namespace fs = std::filesystem;

// "hello, 诺维" compressed with Brotli.
constexpr unsigned char kHello[] = {11, 6,   128, 104, 101, 108, 108, 111, 44,
                                    32, 232, 175, 186, 231, 187, 180, 3};

const EmbeddedFile kEmbedded[] = {
    {"index.html", kHello, sizeof kHello, 13},
    {"assets/client-version.json", kHello, sizeof kHello, 13},
};

void write_build(const fs::path& folder, const std::string& js) {
  write_all(folder / "index.html", start_page_html(js, ""));
  write_all(folder / js, "export const build = '" + js + "';");
}

std::string answer_of(const std::optional<fs::path>& build, const std::string& path) {
  auto file = page_scheme_file(build, kEmbedded, path);
  if (!file) return "missing";
  return file.value().content_type + " | " + file.value().body;
}

TEST(PageScheme, ServesTheCachedBuildThenItsNeighboursThenTheEmbeddedFiles) {
  ScratchFolder cache;
  const fs::path current = cache / "builds" / "b2";
  write_build(current, "index-b2.js");
  write_build(cache / "builds" / "b1", "index-b1.js");
  // A check still filling its folder: nothing of it is served.
  write_build(cache / "builds" / "~staging-1-0-0", "index-b3.js");
  write_all(cache / "current.txt", "b2");
  ASSERT_EQ(current_build_folder(cache.path()), current);

  const std::string html = "text/html; charset=utf-8 | " + start_page_html("index-b2.js", "");
  const std::string js = "application/javascript; charset=utf-8 | ";
  const std::pair<std::string, std::string> cases[] = {
      {"/", html},
      {"/index.html", html},
      {"/finance/ledger", html},
      {"/index-b2.js?v=1#top", js + "export const build = 'index-b2.js';"},
      // A page loaded just before b2 was switched in still gets its own script.
      {"/index-b1.js", js + "export const build = 'index-b1.js';"},
      {"/index-b3.js", "missing"},
      // A missing script is missing, never the start page as a script.
      {"/index-gone.js", "missing"},
      {"/assets/client-version.json", "application/json | hello, 诺维"},
      {"/../current.txt", "missing"},
      {"/..%2fcurrent.txt", "missing"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(answer_of(current, path), expected) << path;
}

TEST(PageScheme, WithoutACachedBuildTheEmbeddedOneIsShown) {
  ScratchFolder cache;
  const fs::path gone = cache / "builds" / "b1";  // cleared while the window was open
  for (const std::optional<fs::path>& build : {std::optional<fs::path>(), std::optional(gone)}) {
    EXPECT_EQ(answer_of(build, "/"), "text/html | hello, 诺维");
    EXPECT_EQ(answer_of(build, "/staff/schedule"), "text/html | hello, 诺维");
    EXPECT_EQ(answer_of(build, "/assets/missing.js"), "missing");
  }
}

TEST(CachedBuilds, TheBuildToShowIsACompleteOne) {
  ScratchFolder cache;
  EXPECT_FALSE(current_build_folder(cache.path()));

  // The flat layout of earlier versions is still shown.
  write_build(cache.path(), "index-flat.js");
  EXPECT_EQ(current_build_folder(cache.path()), cache.path());

  // A named build whose script is missing is not shown; the flat one stays.
  write_all(cache / "builds" / "b1" / "index.html", start_page_html("index-b1.js", "index-b1.css"));
  write_all(cache / "builds" / "b1" / "index-b1.js", "export {};");
  write_all(cache / "current.txt", "b1");
  EXPECT_EQ(current_build_folder(cache.path()), cache.path());
  write_all(cache / "builds" / "b1" / "index-b1.css", "body{}");
  EXPECT_EQ(current_build_folder(cache.path()), cache / "builds" / "b1");

  for (const char* id : {"../b1", "", "..", "a/b", "b 1"}) {
    EXPECT_FALSE(is_valid_build_id(id)) << id;
  }
  EXPECT_TRUE(is_valid_build_id("20260928-1952-9e8c8b28"));
}

}  // namespace
}  // namespace norvale
