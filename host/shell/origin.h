// Origins of pages (scheme, host, port) and the list of origins allowed to call the bridge.
// Comparison is exact on all three parts: "http://127.0.0.1:17650.evil" is not
// "http://127.0.0.1:17650".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace norvale {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 addresses keep their brackets
  int port = -1;       // the explicit or default port; -1 when the scheme has none
  bool operator==(const Origin&) const = default;
  std::string text() const;  // "http://127.0.0.1:17650", "norvale://localhost"
};

// Reads the origin of an absolute URL; fails with a Chinese explanation.
Result<Origin> parse_origin(std::string_view url);

class OriginPolicy {
 public:
  void allow(Origin origin);
  bool allows(const Origin& origin) const;
  // False for anything that is not an absolute URL of an allowed origin.
  bool allows_url(std::string_view url) const;
  const std::vector<Origin>& origins() const { return origins_; }

 private:
  std::vector<Origin> origins_;
};

}  // namespace norvale
