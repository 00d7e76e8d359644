/*
 * Implements the ready answers, the size-bounded answer cache, gzip compression and the parsing of
 * If-None-Match and Accept-Encoding. A ReadyAnswer's tag is the first 32 characters of sha256_hex
 * of its text, in quotes, and its gzip form is made once, on first request. AnswerCache keeps one
 * answer and version per key under one mutex, and tracks the bytes of texts and keys against its
 * bound.
 */
#include "service/answer_cache.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

#include "service/crypto.h"

namespace norvale {

namespace {

std::string_view trimmed_blank(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The items of a comma-separated header value, without the blanks around them.
std::vector<std::string_view> header_items(std::string_view value) {
  std::vector<std::string_view> items;
  // Using `<=` yields an empty item for an empty value or a trailing comma: "a, b," gives "a", "b"
  // and "".
  for (std::size_t start = 0; start <= value.size();) {
    std::size_t comma = std::min(value.find(',', start), value.size());
    items.push_back(trimmed_blank(value.substr(start, comma - start)));
    start = comma + 1;
  }
  return items;
}

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

ReadyAnswer::ReadyAnswer(std::string json) : json_(std::move(json)) {
  const std::string digest = sha256_hex(json_);
  // 34 is the 32 digest characters plus the two quotes.
  etag_.reserve(34);
  etag_.push_back('"');
  etag_.append(digest, 0, 32);
  etag_.push_back('"');
}

const std::string& ReadyAnswer::gzip() const {
  // call_once runs the compression only once, even with concurrent callers; every caller gets the
  // same string.
  std::call_once(gzip_once_, [this] { gzip_ = gzip_compress(json_); });
  return gzip_;
}

std::shared_ptr<const ReadyAnswer> AnswerCache::find(const std::string& key,
                                                     std::uint64_t version) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = kept_.find(key);
  // An answer kept for another version stays in the map until keep replaces or evicts it.
  if (it == kept_.end() || it->second.version != version) return nullptr;
  return it->second.answer;
}

void AnswerCache::keep(const std::string& key, std::uint64_t version,
                       std::shared_ptr<const ReadyAnswer> answer) {
  const std::size_t size = answer->json().size() + key.size();
  // An answer larger than a quarter of the bound is never kept; with the default 256 MiB, that
  // means anything over 64 MiB.
  if (size > max_bytes_ / 4) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = kept_[key];
  // The old entry's size is taken off first, so bytes_ stays the sum over the entries kept.
  if (slot.answer) bytes_ -= slot.answer->json().size() + key.size();
  slot = Kept{version, std::move(answer)};
  bytes_ += size;
  if (bytes_ <= max_bytes_) return;
  // Over the bound: answers of older versions go first, then every other one.
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (it->second.version != version) {
      bytes_ -= it->second.answer->json().size() + it->first.size();
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
  // Only the new entry remains, and since its size is at most a quarter of the bound, the bound
  // holds again.
  if (bytes_ > max_bytes_) {
    Kept mine = std::move(kept_[key]);
    kept_.clear();
    kept_[key] = std::move(mine);
    bytes_ = size;
  }
}

std::string gzip_compress(std::string_view data) {
  z_stream stream{};
  // 15 + 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&stream, 4, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out;
  // The buffer is sized with deflateBound so that one Z_FINISH call can end the stream; any other
  // result throws once deflateEnd has freed the stream.
  out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  const auto written = stream.total_out;
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(written);
  return out;
}

bool etag_matches(std::string_view if_none_match, std::string_view etag) {
  // Stripping "W/" from both tags makes the comparison weak; empty items from stray commas never
  // match.
  auto opaque = [](std::string_view tag) { return tag.starts_with("W/") ? tag.substr(2) : tag; };
  for (std::string_view tag : header_items(if_none_match)) {
    if (tag == "*" || (!tag.empty() && opaque(tag) == opaque(etag))) return true;
  }
  return false;
}

bool accepts_gzip(std::string_view accept_encoding) {
  for (std::string_view item : header_items(accept_encoding)) {
    const std::size_t semi = item.find(';');
    const std::string_view coding = trimmed_blank(item.substr(0, semi));
    // Only the first gzip or x-gzip item decides: for "gzip;q=0, x-gzip" the answer is false. A
    // missing q accepts, and a q that stod cannot read refuses.
    if (!same_letters(coding, "gzip") && !same_letters(coding, "x-gzip")) continue;
    if (semi == std::string_view::npos) return true;
    std::string params(item.substr(semi + 1));
    for (char& c : params) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t q = params.find("q=");
    if (q == std::string_view::npos) return true;
    try {
      return std::stod(std::string(trimmed_blank(std::string_view(params).substr(q + 2)))) > 0;
    } catch (const std::exception&) {
      return false;
    }
  }
  return false;
}

}  // namespace norvale
