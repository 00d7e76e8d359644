// What the window's own page scheme (norvale://localhost/) answers: the downloaded build the
// cache names, when there is a complete one, else the build carried in the executable. Both are
// shown under the one origin, so the sign-in and the unsent changes kept in the page's storage
// stay with the page whichever build is shown and whichever port the loopback service got.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/result.h"
#include "host/shell/embedded_files.h"

namespace norvale {

struct PageFile {
  std::string content_type;
  std::string body;
};

// The answer for a request path such as "/", "/index.html", "/index-1a2b.js?v=1" or a route of
// the page ("/finance"):
// - with a build folder: its start page for "/" and routes; a file it holds under the same
//   names and content types as the loopback service; a file it lacks is looked for in the other
//   builds beside it (a page loaded just before a newer build was switched in still gets its
//   script) and then among the embedded files; a script is never answered with a start page.
// - without one: the embedded file, the embedded start page for routes.
// Fails with a Chinese text when there is no such file.
Result<PageFile> page_scheme_file(const std::optional<std::filesystem::path>& build,
                                  std::span<const EmbeddedFile> embedded, std::string_view path);

}  // namespace norvale
