// Bodies that are JSON but that Boost.JSON 1.81 refuses, made readable to it.
#include "json_prepare.hpp"

#include <optional>

namespace velmora {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of the escape \uXXXX that starts at text[at], if there is one.
std::optional<unsigned> utf16EscapeAt(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    if (!isHex(text[i])) return std::nullopt;
    char c = text[i];
    unit = unit * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return unit;
}

}  // namespace

// The scan follows string boundaries; past a syntax error it may misjudge
// them, but the error itself is unchanged, so nothing reported differs.
std::string_view prepareForParser(std::string_view body, std::string& copy) {
  bool copied = false;
  auto writable = [&]() -> std::string& {
    if (!copied) {
      copy.assign(body.data(), body.size());
      copied = true;
    }
    return copy;
  };
  constexpr std::size_t kExponentDigits = 9;
  bool inString = false;
  std::size_t at = 0;
  while (at < body.size()) {
    char c = body[at];
    if (inString) {
      if (c == '"') {
        inString = false;
        ++at;
      } else if (c != '\\') {
        ++at;
      } else if (std::optional<unsigned> unit = utf16EscapeAt(body, at)) {
        bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
        bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
        if (high) {
          std::optional<unsigned> next = utf16EscapeAt(body, at + 6);
          if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
            at += 12;  // a proper pair
            continue;
          }
        }
        if (high || low) writable().replace(at + 2, 4, "fffd");
        at += 6;
      } else {
        at += 2;  // any other escape; a malformed one is the parser's to report
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      ++at;
      continue;
    }
    // Outside strings, a digit followed by e or E starts an exponent.
    if (c >= '0' && c <= '9' && at + 1 < body.size() && (body[at + 1] | 0x20) == 'e') {
      std::size_t first = at + 2;
      if (first < body.size() && (body[first] == '+' || body[first] == '-')) ++first;
      std::size_t end = first;
      while (end < body.size() && body[end] >= '0' && body[end] <= '9') ++end;
      std::size_t significant = first;
      while (significant < end && body[significant] == '0') ++significant;
      if (end - significant > kExponentDigits) {
        std::string& text = writable();
        text.replace(first, end - first - kExponentDigits, end - first - kExponentDigits, '0');
        text.replace(end - kExponentDigits, kExponentDigits, kExponentDigits, '9');
      }
      at = end;
      continue;
    }
    ++at;
  }
  return copied ? std::string_view(copy) : body;
}

}  // namespace velmora
