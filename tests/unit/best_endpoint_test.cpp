// POST /api/best?by=…: the request read as /api/solve reads it, the
// criterion named in the query, and the answer's bytes: Solve's members
// first, the ranking's after them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "best_endpoint.hpp"
#include "solve_endpoint.hpp"

namespace velmora {
namespace {

Request makeRequest(std::string_view method, std::string_view target, std::string body) {
  Request request;
  request.method_string(method);
  request.target(target);
  request.body() = std::move(body);
  request.prepare_payload();
  return request;
}

const std::atomic<bool> kStays{false};

// Two teachers, two 6e classes of 4 h, one class may be split: five
// allocations (both classes whole: 2 and 0, 1 and 1, 0 and 2; or one split
// and the other whole with either teacher).
const char* kSmall =
    R"j({"structure":{"6e":{"heures_ce":4,"classes":2,"quinzaine":false}},)j"
    R"j("teachers":[{"name":"A","base":0,"hsa_max":8},{"name":"B","base":0,"hsa_max":8}],)j"
    R"j("max_niv":3,"max_shared":1})j";

TEST(BestEndpoint, FaultsAreAnsweredAsSolveAnswersThem) {
  struct Case {
    const char* method;
    const char* target;
    std::string body;
    unsigned status;
    std::string text;
  };
  const std::string known = "(known: preparations, partages, profs_hsa, hsa_max, ecart_hsa)\n";
  const Case cases[] = {
      {"GET", "/api/best?by=partages", "", 405, "Method not allowed\n"},
      {"post", "/api/best?by=partages", kSmall, 405, "Method not allowed\n"},
      {"POST", "/api/best?by=partages", "", 400, ""},
      {"POST", "/api/best?by=partages", R"j({"max_shared":"1"})j", 400, ""},
      {"POST", "/api/best", kSmall, 400, "Bad request: unknown criterion missing " + known},
      {"POST", "/api/best?sort=partages", kSmall, 400, "Bad request: unknown criterion missing " + known},
      {"POST", "/api/best?by=Partages", kSmall, 400, "Bad request: unknown criterion \"Partages\" " + known},
      {"POST", "/api/best?by=%3Cb%3E%0A", kSmall, 400, "Bad request: unknown criterion \"<b>?\" " + known},
  };
  for (const Case& c : cases) {
    const Response response = handleBest(makeRequest(c.method, c.target, c.body), kStays);
    EXPECT_EQ(response.result_int(), c.status) << c.method << " " << c.target;
    EXPECT_EQ(response[http::field::content_type], "text/plain; charset=utf-8") << c.target;
    if (!c.text.empty()) {
      EXPECT_EQ(response.body(), c.text) << c.target;
    } else {
      EXPECT_EQ(response.body().rfind("Bad request: ", 0), 0u) << c.target;
    }
  }
}

TEST(BestEndpoint, AnswerHasSolvesBytesThenTheRanking) {
  const Response best = handleBest(makeRequest("POST", "/api/best?x=1&by=partages", kSmall), kStays);
  ASSERT_EQ(best.result_int(), 200u);
  EXPECT_EQ(best[http::field::content_type], "application/json");
  const std::string& body = best.body();
  // Without a split first; among those, one level to prepare (2 and 0, then
  // 0 and 2 in the search's order) before two; then the splits, tied on
  // every criterion, in the search's order.
  EXPECT_EQ(body,
            R"j({"solutions":[)j"
            R"j({"A":{"name":"A","heures":8,"niveaux":["6e"],"details":["2 classes de 6e (classe entière)"]},)j"
            R"j("B":{"name":"B","heures":0,"niveaux":[],"details":[]}},)j"
            R"j({"A":{"name":"A","heures":0,"niveaux":[],"details":[]},)j"
            R"j("B":{"name":"B","heures":8,"niveaux":["6e"],"details":["2 classes de 6e (classe entière)"]}},)j"
            R"j({"A":{"name":"A","heures":4,"niveaux":["6e"],"details":["1 classe de 6e (classe entière)"]},)j"
            R"j("B":{"name":"B","heures":4,"niveaux":["6e"],"details":["1 classe de 6e (classe entière)"]}},)j"
            R"j({"A":{"name":"A","heures":6,"niveaux":["6e"],"details":["1 classe de 6e (classe entière)","1 classe de 6e (partagée, 2 h)"]},)j"
            R"j("B":{"name":"B","heures":2,"niveaux":["6e"],"details":["1 classe de 6e (partagée, 2 h)"]}},)j"
            R"j({"A":{"name":"A","heures":2,"niveaux":["6e"],"details":["1 classe de 6e (partagée, 2 h)"]},)j"
            R"j("B":{"name":"B","heures":6,"niveaux":["6e"],"details":["1 classe de 6e (classe entière)","1 classe de 6e (partagée, 2 h)"]}}],)j"
            R"j("too_many":false,"total":5,"total_exact":true,"by":"partages","complete":true})j"
            "\n");

  // Nothing to rank: no allocation gives solutions null, as /api/solve does.
  const Response none = handleBest(
      makeRequest("POST", "/api/best?by=hsa_max",
                  R"j({"structure":{"6e":{"heures_ce":4,"classes":1}},"teachers":[{"name":"A","base":9}]})j"),
      kStays);
  EXPECT_EQ(none.body(),
            R"j({"solutions":null,"too_many":false,"total":0,"total_exact":true,"by":"hsa_max","complete":true})j"
            "\n");
}

TEST(BestEndpoint, AClientThatLeftGetsNoRanking) {
  const std::atomic<bool> gone{true};
  // Enough work for the watch to be read.
  std::string body =
      R"j({"structure":{"6e":{"heures_ce":4.5,"classes":9},"5e":{"heures_ce":3.5,"classes":9},)j"
      R"j("4e":{"heures_ce":3.5,"classes":9},"3e":{"heures_ce":3.5,"classes":9}},"teachers":[)j";
  for (int t = 1; t <= 8; ++t) {
    body += std::string(t > 1 ? "," : "") + R"j({"name":"P)j" + std::to_string(t) +
            R"j(","base":16,"hsa_max":3,"max_classes_per_lvl":4})j";
  }
  body += R"j(],"max_shared":5})j";
  const Response response = handleBest(makeRequest("POST", "/api/best?by=preparations", body), gone);
  EXPECT_EQ(response.result_int(), 503u);
}

}  // namespace
}  // namespace velmora
