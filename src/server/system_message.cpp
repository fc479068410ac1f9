// Plain text from the system's message templates. Windows fetches its error
// texts unfilled; the rule is plain string work, so every build has it and
// tests it.
#include "platform.hpp"

namespace velmora {

std::string fillMessageInserts(std::string_view message, std::string_view subject) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::string text;
  text.reserve(message.size() + subject.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] != '%' || i + 1 == message.size()) {
      text.push_back(message[i]);
      continue;
    }
    const char next = message[++i];
    if (next == '0') break;
    if (next >= '1' && next <= '9') {
      if (i + 1 < message.size() && isDigit(message[i + 1])) ++i;
      if (i + 1 < message.size() && message[i + 1] == '!') {
        const std::size_t close = message.find('!', i + 2);
        if (close != std::string_view::npos) i = close;
      }
      text.append(subject);
    } else if (next == 'n' || next == 'r' || next == 't') {
      text.push_back(' ');
    } else {
      text.push_back(next);
    }
  }
  return text;
}

}  // namespace velmora
