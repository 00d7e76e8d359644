#include "service/answer_cache.h"

#include <zlib.h>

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

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

ReadyAnswer::ReadyAnswer(std::string json) : json_(std::move(json)) {
  const std::string digest = sha256_hex(json_);
  etag_.reserve(34);
  etag_.push_back('"');
  etag_.append(digest, 0, 32);
  etag_.push_back('"');
}

const std::string& ReadyAnswer::gzip() const {
  std::call_once(gzip_once_, [this] { gzip_ = gzip_compress(json_); });
  return gzip_;
}

std::shared_ptr<const ReadyAnswer> AnswerCache::find(const std::string& key,
                                                     std::uint64_t version) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = kept_.find(key);
  if (it == kept_.end() || it->second.version != version) return nullptr;
  return it->second.answer;
}

void AnswerCache::keep(const std::string& key, std::uint64_t version,
                       std::shared_ptr<const ReadyAnswer> answer) {
  const std::size_t size = answer->json().size() + key.size();
  if (size > max_bytes_ / 4) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = kept_[key];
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
  auto opaque = [](std::string_view tag) {
    tag = trimmed_blank(tag);
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    return tag;
  };
  std::size_t start = 0;
  while (start <= if_none_match.size()) {
    std::size_t comma = if_none_match.find(',', start);
    if (comma == std::string_view::npos) comma = if_none_match.size();
    std::string_view tag = trimmed_blank(if_none_match.substr(start, comma - start));
    if (tag == "*" || (!tag.empty() && opaque(tag) == opaque(etag))) return true;
    start = comma + 1;
  }
  return false;
}

bool accepts_gzip(std::string_view accept_encoding) {
  std::string header = lower(accept_encoding);
  std::size_t start = 0;
  while (start <= header.size()) {
    std::size_t comma = header.find(',', start);
    if (comma == std::string::npos) comma = header.size();
    std::string_view item = trimmed_blank(std::string_view(header).substr(start, comma - start));
    std::size_t semi = item.find(';');
    std::string_view coding = trimmed_blank(item.substr(0, semi));
    if (coding == "gzip" || coding == "x-gzip") {
      if (semi == std::string_view::npos) return true;
      std::string_view params = item.substr(semi + 1);
      std::size_t q = params.find("q=");
      if (q == std::string_view::npos) return true;
      std::string value(trimmed_blank(params.substr(q + 2)));
      try {
        return std::stod(value) > 0;
      } catch (const std::exception&) {
        return false;
      }
    }
    start = comma + 1;
  }
  return false;
}

}  // namespace norvale
