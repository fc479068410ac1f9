// Expected French written readably: fr("A : b") is "A\u00A0: b", with the
// non-breaking space the sentences put before « : ; ? ! ».
#pragma once

#include <string>

namespace velmora::testing {

inline std::string fr(std::string text) {
  for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1)) {
    if (at + 1 < text.size() && std::string(":;?!").find(text[at + 1]) != std::string::npos) {
      text.replace(at, 1, "\xc2\xa0");
    }
  }
  return text;
}

}  // namespace velmora::testing
