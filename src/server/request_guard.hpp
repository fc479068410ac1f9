// Who may talk to the server. It listens on 127.0.0.1, which every web page
// open in the user's browser can reach too: a page from another site could
// post to the endpoints (cross-site requests), or reach them under a name of
// its own that resolves to 127.0.0.1 (DNS rebinding) and read the teachers'
// data. So every request must name this server in its Host (and in an
// absolute target), and a request to /api/ sent by a browser on behalf of
// another origin is refused. Clients that send neither Origin nor
// Sec-Fetch-Site (scripts, curl) are served as before.
#pragma once

#include <optional>
#include <string_view>

#include "http_server.hpp"

namespace velmora {

// Whether `host` (a Host value or a target's authority) names this server:
// 127.0.0.1, localhost or [::1], with `port` or with no port, in any case.
bool isOwnHost(std::string_view host, unsigned short port);

// Whether `origin` is this server's own: "http://" and one of its names with
// `port` (no port when `port` is 80), in any case.
bool isOwnOrigin(std::string_view origin, unsigned short port);

// The refusal `request` gets, or nothing when it may be served by the server
// listening on `port`: 400 for an HTTP/1.1 request without Host or for more
// than one Host; 403 for a Host or an absolute target naming another host,
// and, under /api/, for a foreign Origin (`null` included) or a Sec-Fetch-Site
// other than same-origin and none.
std::optional<Response> refuseRequest(const Request& request, unsigned short port);

// Whether a refusal was for a foreign host or site (403), as opposed to a
// malformed request; the console reports those at most once a minute.
bool isForeignRefusal(const Response& refusal);

}  // namespace velmora
