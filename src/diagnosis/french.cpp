/*
 * Helpers for French wording: elision before names, level lists in school order, and singular or
 * plural counts. Elision decodes only the first two code points of a name and decides from them,
 * so nothing here needs a locale.
 */
#include "french.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmora {

const char* const kNbsp = "\xc2\xa0";

namespace {

// The first two code points of a UTF-8 text (0 where there is none).
std::array<char32_t, 2> firstCodePoints(const std::string& text) {
  std::array<char32_t, 2> points{0, 0};
  std::size_t i = 0;
  for (char32_t& point : points) {
    if (i >= text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    int length = 1;
    if (byte < 0x80) {
      point = byte;
    } else if ((byte & 0xE0) == 0xC0 && i + 1 < text.size()) {
      point = (char32_t{byte & 0x1Fu} << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      length = 2;
    } else {
      point = 0xFFFD;  // beyond Latin: no elision rule applies
      length = (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
    }
    i += static_cast<std::size_t>(length);
  }
  return points;
}

bool isVowel(char32_t c) {
  // Zero stands for a missing character and is excluded first, because strchr would match it with
  // the string's terminator.
  if (c < 0x80) return c != 0 && std::strchr("aeiouyAEIOUY", static_cast<int>(c)) != nullptr;
  // À..Æ, È..Ï, Ò..Ö, Ø..Ý and their lower-case forms, ÿ, Œ œ.
  const char32_t upper = (c >= 0xE0 && c <= 0xFE) ? c - 0x20 : c;
  // The gaps leave out Ç, Ð, Ñ and the multiplication sign. ÿ is tested apart, since its capital
  // does not lie 0x20 below it.
  return (upper >= 0xC0 && upper <= 0xC6) || (upper >= 0xC8 && upper <= 0xCF) ||
         (upper >= 0xD2 && upper <= 0xD6) || (upper >= 0xD8 && upper <= 0xDD) || c == 0xFF || c == 0x152 ||
         c == 0x153;
}

bool isY(char32_t c) { return c == 'y' || c == 'Y' || c == 0xDD || c == 0xFD || c == 0xFF; }

int schoolRank(const std::string& level) {
  static const char* const kOrder[] = {"6e", "5e", "4e", "3e"};
  for (int i = 0; i < 4; ++i) {
    if (level == kOrder[i]) return i;
  }
  return 4;
}

}  // namespace

std::string headed(const std::string& head) { return head + kNbsp + ": "; }

bool startsWithVowelSound(const std::string& name) {
  const auto [first, second] = firstCodePoints(name);
  // An h is taken as silent before a vowel, so Hugo gives "d'Hugo". A y elides only before a
  // consonant: "d'Yves" but "de Yann", and a lone Y keeps "de".
  if (first == 'h' || first == 'H') return isVowel(second);
  if (isY(first)) return second != 0 && !isVowel(second);
  return isVowel(first);
}

std::string ofName(const std::string& name) { return (startsWithVowelSound(name) ? "d'" : "de ") + name; }

std::vector<std::string> inSchoolOrder(std::vector<std::string> levels) {
  std::sort(levels.begin(), levels.end(), [](const std::string& a, const std::string& b) {
    const int ra = schoolRank(a), rb = schoolRank(b);
    // Levels outside the four known ones share the last rank and sort by text. Equal names end up
    // adjacent, which unique needs: 3e, 6e, 3e becomes 6e, 3e.
    return ra != rb ? ra < rb : a < b;
  });
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  return levels;
}

std::string levelList(const std::vector<std::string>& levels) {
  std::string text;
  for (const std::string& level : inSchoolOrder(levels)) text += (text.empty() ? "" : ", ") + level;
  return text;
}

std::string counted(int64_t n, const char* one, const char* many) {
  // French uses the singular for 0 as well as 1.
  return std::to_string(n) + " " + (n < 2 ? one : many);
}

}  // namespace velmora
