// UTF-8 validity, shared by the JSON reader (which replaces invalid bytes by
// U+FFFD) and the JSON writer (which escapes them as \ufffd). Both treat each
// byte that does not start a well-formed sequence as one invalid byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// Length of the well-formed UTF-8 sequence that starts at text[at] (1 to 4),
// or 0 when the byte there does not start one. Overlong forms, encoded
// surrogates and code points above U+10FFFF are not well formed.
inline std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) -> unsigned {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0x100u;
  };
  auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
  unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    unsigned second = byte(1);
    unsigned low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    unsigned high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    return second >= low && second <= high && continuation(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    unsigned second = byte(1);
    unsigned low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
    unsigned high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    return second >= low && second <= high && continuation(2) && continuation(3) ? 4 : 0;
  }
  return 0;
}

// `text` with every invalid byte replaced by U+FFFD; valid text is returned as is.
inline std::string replaceInvalidUtf8(std::string text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = utf8SequenceLength(text, at);
    if (length == 0) break;
    at += length;
  }
  if (at == text.size()) return text;
  std::string clean(text, 0, at);
  clean.reserve(text.size() + 8);
  while (at < text.size()) {
    std::size_t length = utf8SequenceLength(text, at);
    if (length == 0) {
      clean += "\xEF\xBF\xBD";
      ++at;
    } else {
      clean.append(text, at, length);
      at += length;
    }
  }
  return clean;
}

}  // namespace velmora
