// Answers of reads kept ready: the JSON text of a GET answer, its entity tag and, made once when
// first asked for, its gzip form, per caller and per version of the stored data.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace norvale {

// One answer ready to send.
class ReadyAnswer {
 public:
  explicit ReadyAnswer(std::string json);
  const std::string& json() const { return json_; }
  // A strong entity tag of the text (quoted): the same text always has the same tag.
  const std::string& etag() const { return etag_; }
  // The text compressed with gzip, made at the first call.
  const std::string& gzip() const;

 private:
  std::string json_;
  std::string etag_;
  mutable std::once_flag gzip_once_;
  mutable std::string gzip_;
};

// The answers by key (caller and request) for one version of the data: an answer kept for an
// older version is never handed out. Bounded in size.
class AnswerCache {
 public:
  explicit AnswerCache(std::size_t max_bytes = 256u << 20) : max_bytes_(max_bytes) {}
  std::shared_ptr<const ReadyAnswer> find(const std::string& key, std::uint64_t version);
  void keep(const std::string& key, std::uint64_t version,
            std::shared_ptr<const ReadyAnswer> answer);

 private:
  struct Kept {
    std::uint64_t version = 0;
    std::shared_ptr<const ReadyAnswer> answer;
  };
  std::size_t max_bytes_;
  std::mutex mutex_;
  std::map<std::string, Kept> kept_;
  std::size_t bytes_ = 0;
};

// gzip of `data` (RFC 1952), at a level that favours speed.
std::string gzip_compress(std::string_view data);

// Whether an If-None-Match header names `etag` (a list of tags, weak ones compared weakly, "*").
bool etag_matches(std::string_view if_none_match, std::string_view etag);

// Whether an Accept-Encoding header accepts gzip (not refused with q=0).
bool accepts_gzip(std::string_view accept_encoding);

}  // namespace norvale
