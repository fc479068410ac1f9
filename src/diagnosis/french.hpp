// The French of « Pourquoi ? »: elision before a name, levels in school
// order, counted nouns, and the non-breaking space that goes before « : ; ? ! ».
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// U+00A0, written before « : ; ? ! » in every sentence.
extern const char* const kNbsp;

// "NOM : ", with the non-breaking space before the colon.
std::string headed(const std::string& head);

// Whether a name is read with a vowel sound first, so that « de » and
// « que » elide before it: a vowel, accented or not; an h before a vowel
// (taken as mute, as in most names); a y before a consonant (Yves, not
// Yannick). A name starting with a digit or a sign is never elided, as
// numbers written in digits are not.
bool startsWithVowelSound(const std::string& name);

// « de PROF 1 », « d'ANDRÉ ».
std::string ofName(const std::string& name);

// 6e, 5e, 4e, 3e first, then any other level name in byte order; repeated
// names once.
std::vector<std::string> inSchoolOrder(std::vector<std::string> levels);

// "6e, 5e, 4e", in school order.
std::string levelList(const std::vector<std::string>& levels);

// "1 classe", "2 classes": the singular below 2.
std::string counted(int64_t n, const char* one, const char* many);

}  // namespace velmora
