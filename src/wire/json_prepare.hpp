// Bodies that are JSON but that Boost.JSON 1.81 refuses: a lone UTF-16
// surrogate escape (an "illegal surrogate" error) and an exponent of ten digits
// or more (an "exponent overflow" error). The request reader passes every body
// through prepareForParser first.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The body as Boost.JSON can read it, with every byte offset kept: `body`
// itself when nothing needs a rewrite, else a rewritten copy held in `copy`.
// A lone surrogate escape becomes \ufffd; an exponent's digits become zeros
// ending in 999999999, which still puts any mantissa a 16 MiB body can hold
// beyond the range of a double, in the same direction as the original.
std::string_view prepareForParser(std::string_view body, std::string& copy);

}  // namespace velmora
