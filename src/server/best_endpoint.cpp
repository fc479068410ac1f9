/*
 * Answers a ranking request: the form is read by the reader shared with the solve endpoint, the
 * criterion comes from the query string, and both go to the ranking. The answer starts as the
 * solve endpoint's own JSON, and the ranking's members are then spliced in before its closing
 * brace. Client text passes through two helpers, one that decodes it for the lookup and one that
 * makes it printable for an error line.
 */
#include "best_endpoint.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "best.hpp"
#include "solve_endpoint.hpp"

namespace velmora {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first `by` parameter of the target's query, percent-decoded; nothing
// when there is none.
std::optional<std::string> byParameter(std::string_view target) {
  // An absolute target puts scheme and host first; the query can only stand in what follows them.
  if (auto absolute = absoluteTarget(target)) target = absolute->rest;
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The rest is cut off before the pair is judged, so `continue` moves on to the next pair;
    // after the last one the view is empty and the loop ends.
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) != "by") continue;
    const std::string_view raw = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // "%2C" gives 2 * 16 + 12 = 44, a comma. An escape with a wrong or missing digit, such as
      // "%zz" or a final "%2", stays as literal text.
      if (raw[i] == '%' && i + 2 < raw.size() && hexDigit(raw[i + 1]) >= 0 && hexDigit(raw[i + 2]) >= 0) {
        value.push_back(static_cast<char>(hexDigit(raw[i + 1]) * 16 + hexDigit(raw[i + 2])));
        i += 2;
      } else {
        value.push_back(raw[i] == '+' ? ' ' : raw[i]);
      }
    }
    // The first match decides and later ones are ignored. Both "by" and "by=" give an empty
    // string, which the caller reports as an unknown criterion and not as a missing one.
    return value;
  }
  return std::nullopt;
}

// The client's text quoted back in an error line: short, printable ASCII.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Replacement goes byte by byte, so one two-byte UTF-8 character shows as two question marks.
    out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
  }
  if (text.size() > 40) out += "...";
  return out + "\"";
}

}  // namespace

Response handleBest(const Request& request, const std::atomic<bool>& clientGone) {
  InputData input;
  if (auto refusal = readFormRequest(request, input)) return std::move(*refusal);
  const std::optional<std::string> by = byParameter(request.target());
  const std::optional<best::Criterion> criterion =
      by ? best::criterionNamed(*by) : std::optional<best::Criterion>{};
  if (!criterion) {
    const std::string given = by ? quoted(*by) : std::string("missing");
    return errorResponse(http::status::bad_request, "Bad request: unknown criterion " + given +
                                                        " (known: " + best::knownCriteria() + ")");
  }
  // Nothing is saved: the page ranks the request it has just solved, and
  // that solve saved it.
  best::BestResult result = best::Best(input, *criterion, &clientGone);
  if (result.clientGone) {
    return errorResponse(http::status::service_unavailable, "Ranking stopped: the client went away");
  }

  // The solutions and too_many exactly as /api/solve writes them, then the
  // members of the ranking after them.
  SolveResponse listed;
  // With no solutions the member keeps its default state instead of being assigned an empty list.
  if (!result.solutions.empty()) listed.Solutions = std::move(result.solutions);
  listed.TooMany = result.tooMany;
  Response response = jsonAnswer(listed);
  std::string& body = response.body();
  // The splice relies on the text ending in a brace and a newline; an answer of another shape or
  // status is passed on untouched.
  if (response.result() != http::status::ok || body.size() < 2 || body.compare(body.size() - 2, 2, "}\n") != 0) {
    return response;
  }
  // The closing brace goes and a comma follows, so {"a":1} becomes {"a":1,"total":3 and so on;
  // this needs at least one member before the comma.
  body.resize(body.size() - 2);
  body += ",\"total\":" + std::to_string(result.total);
  body += result.totalExact ? ",\"total_exact\":true" : ",\"total_exact\":false";
  body += ",\"by\":\"" + std::string(best::criterionName(*criterion)) + "\"";
  body += result.complete ? ",\"complete\":true}\n" : ",\"complete\":false}\n";
  return response;
}

}  // namespace velmora
