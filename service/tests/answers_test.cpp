// Reads answered from ready answers: entity tags and "not modified", compression, and that an
// answer never outlives a write nor passes from one account to another.
#include <httplib.h>
#include <zlib.h>

#include <string>

#include "service/answer_cache.h"
#include "service/tests/service_process.h"

namespace norvale::testing {
namespace {

// Decompresses a whole gzip body in one inflate call. Adding 16 to the window bits of 15 tells
// zlib to expect a gzip header and trailer rather than a raw zlib stream. The buffer holds 40
// times the input plus 1024 bytes; a body that expands further never reaches Z_STREAM_END, so the
// EXPECT fails rather than the buffer growing.
std::string gunzip(const std::string& data) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out(data.size() * 40 + 1024, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  // total_out counts the bytes actually written, so this trims the unused tail of the zero-filled
  // buffer.
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

// Each test starts a fresh service, adds a cashier and writes 30 similar employees. The repeated
// text gives the compression check below something to shrink.
class AnswersTest : public ServiceWithUsers {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start());
    add_user("cashier1", "cashier");
    for (int i = 0; i < 30; ++i) put_employee("e" + std::to_string(i), "员工" + std::to_string(i));
  }

  // Every record carries an idCard, so tests can see whether that field reaches a given reader.
  // The ASSERT only returns from this helper, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void put_employee(const std::string& id, const std::string& name) {
    Json record = {{"id", id},         {"code", id},          {"name", name},
                   {"post", "网管"},   {"dept", "技术部"},    {"store", "s1"},
                   {"hireDate", "2026-01-05"}, {"baseSalary", 4500}, {"status", "在职"},
                   {"idCard", "110101199001011234"}};
    ASSERT_EQ(owner.post("/api/employees", record).json["ok"], true);
  }

  // Signs in afresh for every request and adds the bearer token to the caller's headers. "admin"
  // uses the owner password; any other user uses the shared "user-pass".
  httplib::Result get(const std::string& user, const std::string& path, httplib::Headers headers) {
    httplib::Client client("127.0.0.1", service->port());
    client.set_decompress(false);  // the bytes as they travel
    headers.emplace("Authorization",
                    "Bearer " + sign_in(service->port(), user == "admin" ? "admin" : user,
                                        user == "admin" ? kOwnerPassword : "user-pass"));
    return client.Get(path, headers);
  }
};

// The first read must carry an ETag, and a Vary naming Authorization, because one path answers
// differently per account. Sending that tag back gives 304 with an empty body.
TEST_F(AnswersTest, AnUnchangedListIsNotSentAgainAndAChangedOneIs) {
  auto first = get("admin", "/api/employees", {});
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  const std::string etag = first->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());
  EXPECT_NE(first->get_header_value("Vary").find("Authorization"), std::string::npos);

  auto again = get("admin", "/api/employees", {{"If-None-Match", etag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());

  // A write elsewhere leaves the list as it was: same tag, still not sent.
  ASSERT_EQ(owner.post("/api/app-config", {{"type", "post"}, {"name", "保洁"}}).json["ok"], true);
  // The non-matching tag comes first in the list, so the 304 also shows that every entry of a
  // comma-separated If-None-Match is tried.
  again = get("admin", "/api/employees", {{"If-None-Match", "\"other\", " + etag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);

  // A write to the list: the old tag gets the new list.
  ASSERT_NO_FATAL_FAILURE(put_employee("e_new", "新员工"));
  // The old tag now gets a full 200, with a different tag and the new name in the body.
  auto changed = get("admin", "/api/employees", {{"If-None-Match", etag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_NE(changed->get_header_value("ETag"), etag);
  EXPECT_NE(changed->body.find("新员工"), std::string::npos);
}

// The cashier sends the owner's tag and still gets a 200 and a different body. The owner's body
// holds idCard and the cashier's does not, so neither a ready answer nor its tag crosses accounts.
TEST_F(AnswersTest, AnAnswerReadyForOneAccountIsNotAnothersAndCompressionKeepsTheBytes) {
  auto owners = get("admin", "/api/employees", {});
  auto cashiers = get("cashier1", "/api/employees", {{"If-None-Match", owners->get_header_value("ETag")}});
  ASSERT_TRUE(owners && cashiers);
  EXPECT_EQ(cashiers->status, 200);
  EXPECT_NE(owners->body.find("idCard"), std::string::npos);
  EXPECT_EQ(cashiers->body.find("idCard"), std::string::npos);

  struct Case {
    const char* accept;
    bool gzip;
  };
  // The cases are gzip listed, gzip ranked below br, gzip refused by q=0, and identity only.
  // Whenever gzip is acceptable at all it is expected, even when br ranks higher.
  for (const Case& c : {Case{"gzip, deflate, br", true}, Case{"br;q=1, gzip;q=0.5", true},
                        Case{"gzip;q=0", false}, Case{"identity", false}}) {
    SCOPED_TRACE(c.accept);
    auto reply = get("admin", "/api/employees", {{"Accept-Encoding", c.accept}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->get_header_value("Content-Encoding") == "gzip", c.gzip);
    EXPECT_TRUE((c.gzip ? gunzip(reply->body) : reply->body) == owners->body);
    if (c.gzip) {
      // gzip must bring the list under a third of its plain size; for example, a 9000-byte list
      // must travel in fewer than 3000 bytes.
      EXPECT_LT(reply->body.size() * 3, owners->body.size());
    }
  }
}

// A part asked for (Range) comes from the answer's own bytes, never from past its end.
TEST_F(AnswersTest, APartOfAnAnswerStaysWithinIt) {
  // The cashier's approvals answer is the two bytes "[]". A range running far past the end is cut
  // to those two bytes, bytes=0-0 gives only the first byte, and a suffix of 3 asks for more than
  // exists and gets both bytes.
  auto whole = get("cashier1", "/api/approvals", {});
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->body, "[]");
  struct Case {
    const char* range;
    std::string body;
  };
  for (const Case& c : {Case{"bytes=0-4095", "[]"}, Case{"bytes=0-0", "["}, Case{"bytes=-3", "[]"}}) {
    SCOPED_TRACE(c.range);
    auto part = get("cashier1", "/api/approvals", {{"Range", c.range}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->body, c.body);
  }
  // Byte ranges are inclusive, so bytes=0-99 must equal the first 100 bytes of the full answer.
  auto full = get("admin", "/api/employees", {});
  auto head = get("admin", "/api/employees", {{"Range", "bytes=0-99"}});
  ASSERT_TRUE(full && head);
  EXPECT_EQ(head->body, full->body.substr(0, 100));
}

TEST_F(AnswersTest, NothingStaleAfterASyncPushARestartOrAKill) {
  auto tag_of = [&] {
    auto reply = get("admin", "/api/employees", {});
    // A failed request yields an empty tag, so the comparisons below fail instead of dereferencing
    // an empty result.
    return reply ? reply->get_header_value("ETag") : std::string();
  };
  const std::string before = tag_of();
  // A push through the sync resource changes the list and its tag.
  Json changed = {{"id", "e0"}, {"code", "e0"}, {"name", "改名"}, {"store", "s1"},
                  {"hireDate", "2026-01-05"}, {"baseSalary", 4600}, {"status", "在职"}};
  Reply pushed = owner.post("/api/sync/employees", {{"employees", {changed}}, {"deleted", Json::array()}});
  ASSERT_EQ(pushed.json["ok"], true) << pushed.body;
  const std::string pushed_tag = tag_of();
  EXPECT_NE(pushed_tag, before);

  struct Stop {
    const char* how;
    bool kill;
  };
  // Each round ends the service, once cleanly and once with kill9, and restarts it on the same
  // data. The pushed tag must still match afterwards, so a tag depends on nothing a stop or a kill
  // loses.
  for (const Stop& stop : {Stop{"stopped", false}, Stop{"killed", true}}) {
    SCOPED_TRACE(stop.how);
    if (stop.kill) {
      service->kill9();
    } else {
      service->stop();
    }
    ASSERT_NO_FATAL_FAILURE(restart());
    // The same list after a start has the same tag; the old tag of another list does not match.
    auto same = get("admin", "/api/employees", {{"If-None-Match", pushed_tag}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 304);
    auto stale = get("admin", "/api/employees", {{"If-None-Match", before}});
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 200);
    EXPECT_NE(stale->body.find("改名"), std::string::npos);
  }
}

// The header "*" matches anything, and a weak W/ tag matches its strong form. An empty header, a
// longer tag or an unquoted value does not match.
TEST(EntityTags, IfNoneMatchListsAndWeakTags) {
  struct Case {
    const char* header;
    bool matches;
  };
  for (const Case& c : {Case{"\"abc\"", true}, Case{"W/\"abc\"", true}, Case{"\"x\", \"abc\"", true},
                        Case{"*", true}, Case{"", false}, Case{"\"abcd\"", false},
                        Case{"abc", false}}) {
    EXPECT_EQ(etag_matches(c.header, "\"abc\""), c.matches) << c.header;
  }
}

}  // namespace
}  // namespace norvale::testing
