/*
 * Decides whether a request may be served, before an endpoint acts on it. refuseRequest checks the
 * Host count and value, then an absolute target, and only for /api/ paths the Origin and
 * Sec-Fetch-Site headers; the first failed check gives the answer. Host and origin checks share
 * one list of names and one port rule.
 */
#include "request_guard.hpp"

#include <boost/beast/core/string.hpp>

#include <iterator>
#include <string>

namespace velmora {

namespace {

constexpr std::string_view kOwnNames[] = {"127.0.0.1", "localhost", "[::1]"};

// The size test comes first so that a text shorter than the prefix is a plain mismatch.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         boost::beast::iequals(text.substr(0, prefix.size()), prefix);
}

// `rest` is "" or ":" and the port in decimal, exactly as we would write it.
bool isPortSuffix(std::string_view rest, unsigned short port, bool portOptional) {
  if (rest.empty()) return portOptional;
  // Comparing the whole rest as text rejects longer names and other spellings of the port: with
  // port 8080, "localhost:8080" leaves ":8080" and passes, while "localhost.example" and
  // "localhost:08080" fail.
  return rest == ":" + std::to_string(port);
}

bool isApiPath(std::string_view path) { return path.substr(0, 5) == "/api/"; }

}  // namespace

bool isOwnHost(std::string_view host, unsigned short port) {
  for (std::string_view name : kOwnNames) {
    if (startsWithNoCase(host, name) && isPortSuffix(host.substr(name.size()), port, true)) {
      return true;
    }
  }
  return false;
}

bool isOwnOrigin(std::string_view origin, unsigned short port) {
  constexpr std::string_view kScheme = "http://";
  if (!startsWithNoCase(origin, kScheme)) return false;
  origin.remove_prefix(kScheme.size());
  for (std::string_view name : kOwnNames) {
    if (startsWithNoCase(origin, name) &&
        isPortSuffix(origin.substr(name.size()), port, port == 80)) {
      return true;
    }
  }
  return false;
}

std::optional<Response> refuseRequest(const Request& request, unsigned short port) {
  auto hosts = request.equal_range(http::field::host);
  const auto hostCount = std::distance(hosts.first, hosts.second);
  if (hostCount > 1) {
    return errorResponse(http::status::bad_request, "Bad request: more than one Host header");
  }
  // Version 11 is HTTP/1.1; an HTTP/1.0 request may come without Host and goes on to the later
  // checks.
  if (hostCount == 0 && request.version() >= 11) {
    return errorResponse(http::status::bad_request, "Bad request: missing Host header");
  }
  // The count must be tested first, as hosts.first can be dereferenced only when a Host exists.
  if (hostCount == 1 && !isOwnHost(hosts.first->value(), port)) {
    return errorResponse(http::status::forbidden, "Forbidden: the Host names another server");
  }
  if (auto absolute = absoluteTarget(request.target())) {
    // The scheme must be http, so an https target is refused even when it names this server.
    if (!boost::beast::iequals(absolute->scheme, "http") || !isOwnHost(absolute->authority, port)) {
      return errorResponse(http::status::forbidden,
                           "Forbidden: the request target names another server");
    }
  }
  if (!isApiPath(requestPath(request))) return std::nullopt;

  // Browsers say who asks: a page of another origin must not reach the
  // endpoints, even with a request it cannot read the answer of.
  const auto origins = request.equal_range(http::field::origin);
  // Each Origin must pass, so an own one cannot cover for a foreign one; with none the loop does
  // nothing.
  for (auto origin = origins.first; origin != origins.second; ++origin) {
    if (!isOwnOrigin(origin->value(), port)) {
      return errorResponse(http::status::forbidden, "Forbidden: request from another site");
    }
  }
  const auto sites = request.equal_range("Sec-Fetch-Site");
  for (auto site = sites.first; site != sites.second; ++site) {
    // "same-site" is refused too, since a page on another port of localhost is same-site without
    // being same-origin.
    if (!boost::beast::iequals(site->value(), "same-origin") &&
        !boost::beast::iequals(site->value(), "none")) {
      return errorResponse(http::status::forbidden, "Forbidden: request from another site");
    }
  }
  return std::nullopt;
}

// Goes by the status alone, so a 403 added to refuseRequest for another reason would count as
// foreign too.
bool isForeignRefusal(const Response& refusal) {
  return refusal.result() == http::status::forbidden;
}

}  // namespace velmora
