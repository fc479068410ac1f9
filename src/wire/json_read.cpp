// Reading an InputData from a request body.
//
// Boost.JSON's SAX parser reads the first value of the body; RequestBinder
// receives its events and fills the record as they come. The parser checks the
// syntax of the whole value even after the binder has met a kind fault (the
// binder then only records the first one and ignores the rest), so a syntax
// error anywhere in the value wins over any kind fault, and of the kind faults
// the first in reading order is the one reported.
//
// Choices of ours:
// - A member given twice: the last one wins, whole (a second "structure"
//   replaces the first map, it does not merge into it).
// - A lone UTF-16 surrogate escape ("\ud800", "\udc00", a high surrogate not
//   followed by a low one) is decoded as U+FFFD, like an invalid UTF-8 byte.
// - Hours of a class beyond kMostClassHours either way are a fault: no class
//   has more hours than a week, and such values only make the search slow.
// - A body above kMaxBodyBytes, or a value nested deeper than kMaxDepth
//   objects and lists (ignored members included), is a fault.
// Bodies go through prepareForParser first, for what Boost.JSON 1.81 would
// refuse although it is JSON (lone surrogate escapes, ten-digit exponents).
#include "json_read.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "json_prepare.hpp"
#include "utf8.hpp"

namespace velmora {
namespace {

namespace json = boost::json;

// ---------------------------------------------------------------------------
// Member names.

// A letter's capital, for matching member names without regard to case. The
// record's names are ASCII; the only other characters whose capital is ASCII
// are the dotless i (U+0131, capital I) and the long s (U+017F, capital S).
bool sameIgnoringCase(std::string_view given, std::string_view name) {
  std::size_t g = 0;
  for (char wanted : name) {
    if (g == given.size()) return false;
    char upperWanted = (wanted >= 'a' && wanted <= 'z') ? static_cast<char>(wanted - 32) : wanted;
    char c = given[g];
    if (c == '\xC4' && g + 1 < given.size() && given[g + 1] == '\xB1') {
      c = 'I';
      g += 2;
    } else if (c == '\xC5' && g + 1 < given.size() && given[g + 1] == '\xBF') {
      c = 'S';
      g += 2;
    } else {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      ++g;
    }
    if (c != upperWanted) return false;
  }
  return g == given.size();
}

// The index in `names` of the member called `given`: an exact match first,
// then one without regard to case; -1 when the record has no such member.
template <std::size_t N>
int memberIndex(std::string_view given, const std::string_view (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (given == names[i]) return static_cast<int>(i);
  for (std::size_t i = 0; i < N; ++i)
    if (sameIgnoringCase(given, names[i])) return static_cast<int>(i);
  return -1;
}

constexpr std::string_view kRequestMembers[] = {"structure", "teachers", "max_niv", "max_shared"};
constexpr std::string_view kLevelMembers[] = {"heures_ce", "classes", "quinzaine"};
constexpr std::string_view kTeacherMembers[] = {
    "name", "base", "hsa_max", "max_niv", "max_classes_per_lvl", "requis", "evite"};

// ---------------------------------------------------------------------------
// Numbers, from the number's own text (JSON grammar, already checked).

// A whole number in the int64 range: no fraction, no exponent, no decimal point.
bool wholeNumber(std::string_view text, int64_t& value) {
  if (text.find_first_of(".eE") != std::string_view::npos) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The double nearest to the text; false when it lies beyond the largest
// double. A value too small for any double rounds to zero, as nearest.
// `approximate` is the parser's own conversion, which only tells the two
// out-of-range cases apart.
bool realNumber(std::string_view text, double approximate, double& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (std::fabs(approximate) >= 1) return false;
    value = text.front() == '-' ? -0.0 : 0.0;
    return true;
  }
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// ---------------------------------------------------------------------------
// The binder: parser events -> InputData.

// What a value is read into.
enum class Target : std::uint8_t {
  Ignored, Request, Structure, Level, Teachers, Teacher, LevelNames, LevelName, Integer, Real, Boolean
};

// A place for one value: its kind and the field it fills.
struct Slot {
  Target target = Target::Ignored;
  union {
    void* none = nullptr;
    InputData* request;
    std::optional<StructureMap>* structure;
    LevelConfig* level;
    std::optional<std::vector<TeacherConfig>>* teachers;
    TeacherConfig* teacher;
    std::optional<std::vector<std::string>>* levelNames;
    std::string* levelName;
    int64_t* integer;
    double* real;
    bool* boolean;
  };
};

Slot slotOf(Target target, void* field) {
  Slot slot;
  slot.target = target;
  slot.none = field;
  return slot;
}

// An object or list being read, with where its current member or element is.
struct Frame {
  Slot container;
  std::string_view member;  // record objects: the member being read
  std::string level;        // the structure: the level being read
  std::size_t index = 0;    // lists: the element being read
  Slot next;                // objects: where the current member's value goes
};

const char* kindName(Target target) {
  switch (target) {
    case Target::Integer: return "integer";
    case Target::Real: return "real";
    case Target::Boolean: return "boolean";
    case Target::LevelName: return "string";
    case Target::Teachers:
    case Target::LevelNames: return "list";
    default: return "object";
  }
}

// A level name inside a fault text: quoted, control characters escaped, cut short.
void appendQuotedLevel(std::string& out, std::string_view level) {
  constexpr std::size_t kShown = 40;
  bool cut = level.size() > kShown;
  if (cut) {
    std::size_t end = kShown;
    while (end > 0 && (static_cast<unsigned char>(level[end]) & 0xC0) == 0x80) --end;
    level = level.substr(0, end);
  }
  out += '"';
  for (char c : level) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
  if (cut) out += "...";
  out += '"';
}

class RequestBinder {
 public:
  // Boost.JSON's own limits on sizes; the body's size bounds them all already.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  explicit RequestBinder(InputData& out) : out_(out) {}

  const std::string& fault() const { return fault_; }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }

  bool on_object_begin(json::error_code&) {
    if (!fault_.empty()) return true;
    Slot slot = takeSlot();
    switch (slot.target) {
      case Target::Request: break;
      case Target::Structure: slot.structure->emplace(); break;
      case Target::Level: *slot.level = LevelConfig{}; break;
      case Target::Teacher: *slot.teacher = TeacherConfig{}; break;
      case Target::Ignored: break;
      default: return kindFault(slot, "object");
    }
    frames_.push_back(Frame{slot, {}, {}, 0, {}});
    return true;
  }

  bool on_object_end(std::size_t, json::error_code&) {
    if (fault_.empty()) frames_.pop_back();
    return true;
  }

  bool on_array_begin(json::error_code&) {
    if (!fault_.empty()) return true;
    Slot slot = takeSlot();
    switch (slot.target) {
      case Target::Teachers: slot.teachers->emplace(); break;
      case Target::LevelNames: slot.levelNames->emplace(); break;
      case Target::Ignored: break;
      default: return kindFault(slot, "list");
    }
    frames_.push_back(Frame{slot, {}, {}, 0, {}});
    return true;
  }

  bool on_array_end(std::size_t, json::error_code&) {
    if (fault_.empty()) frames_.pop_back();
    return true;
  }

  bool on_key_part(json::string_view part, std::size_t, json::error_code&) {
    if (fault_.empty()) text_.append(part.data(), part.size());
    return true;
  }

  bool on_key(json::string_view part, std::size_t, json::error_code&) {
    if (!fault_.empty()) return true;
    text_.append(part.data(), part.size());
    chooseMember(frames_.back(), replaceInvalidUtf8(std::move(text_)));
    text_.clear();
    return true;
  }

  bool on_string_part(json::string_view part, std::size_t, json::error_code&) {
    if (fault_.empty()) text_.append(part.data(), part.size());
    return true;
  }

  bool on_string(json::string_view part, std::size_t, json::error_code&) {
    if (!fault_.empty()) return true;
    text_.append(part.data(), part.size());
    Slot slot = takeSlot();
    if (slot.target == Target::LevelName) {
      *slot.levelName = replaceInvalidUtf8(std::move(text_));
    } else if (slot.target != Target::Ignored) {
      return kindFault(slot, "string");
    }
    text_.clear();
    return true;
  }

  bool on_number_part(json::string_view part, json::error_code&) {
    if (fault_.empty()) text_.append(part.data(), part.size());
    return true;
  }

  bool on_int64(int64_t value, json::string_view part, json::error_code&) {
    return number(static_cast<double>(value), part);
  }
  bool on_uint64(uint64_t value, json::string_view part, json::error_code&) {
    return number(static_cast<double>(value), part);
  }
  bool on_double(double value, json::string_view part, json::error_code&) {
    return number(value, part);
  }

  bool on_bool(bool value, json::error_code&) {
    if (!fault_.empty()) return true;
    Slot slot = takeSlot();
    if (slot.target == Target::Boolean) {
      *slot.boolean = value;
    } else if (slot.target != Target::Ignored) {
      return kindFault(slot, "boolean");
    }
    return true;
  }

  // Null leaves a field at its zero value and makes a list or the map absent.
  bool on_null(json::error_code&) {
    if (!fault_.empty()) return true;
    Slot slot = takeSlot();
    switch (slot.target) {
      case Target::Structure: slot.structure->reset(); break;
      case Target::Level: *slot.level = LevelConfig{}; break;
      case Target::Teachers: slot.teachers->reset(); break;
      case Target::Teacher: *slot.teacher = TeacherConfig{}; break;
      case Target::LevelNames: slot.levelNames->reset(); break;
      case Target::LevelName: slot.levelName->clear(); break;
      case Target::Integer: *slot.integer = 0; break;
      case Target::Real: *slot.real = 0; break;
      case Target::Boolean: *slot.boolean = false; break;
      case Target::Request:
      case Target::Ignored: break;
    }
    return true;
  }

  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

 private:
  // Where the value that starts now goes. In a list this adds the element.
  Slot takeSlot() {
    if (frames_.empty()) return slotOf(Target::Request, &out_);
    Frame& frame = frames_.back();
    switch (frame.container.target) {
      case Target::Teachers: {
        std::vector<TeacherConfig>& teachers = **frame.container.teachers;
        frame.index = teachers.size();
        return slotOf(Target::Teacher, &teachers.emplace_back());
      }
      case Target::LevelNames: {
        std::vector<std::string>& names = **frame.container.levelNames;
        frame.index = names.size();
        return slotOf(Target::LevelName, &names.emplace_back());
      }
      case Target::Ignored: return Slot{};
      default: return frame.next;
    }
  }

  void chooseMember(Frame& frame, std::string name) {
    switch (frame.container.target) {
      case Target::Request: {
        InputData& request = *frame.container.request;
        int i = memberIndex(name, kRequestMembers);
        Slot slots[] = {slotOf(Target::Structure, &request.Structure),
                        slotOf(Target::Teachers, &request.Teachers),
                        slotOf(Target::Integer, &request.MaxNiv),
                        slotOf(Target::Integer, &request.MaxShared)};
        frame.next = i < 0 ? Slot{} : slots[i];
        frame.member = i < 0 ? std::string_view() : kRequestMembers[i];
        break;
      }
      case Target::Structure: {
        // A level given twice: the last one wins.
        LevelConfig& level = (**frame.container.structure)[name];
        level = LevelConfig{};
        frame.next = slotOf(Target::Level, &level);
        frame.level = std::move(name);
        break;
      }
      case Target::Level: {
        LevelConfig& level = *frame.container.level;
        int i = memberIndex(name, kLevelMembers);
        Slot slots[] = {slotOf(Target::Real, &level.HeuresCE),
                        slotOf(Target::Integer, &level.Classes),
                        slotOf(Target::Boolean, &level.Q)};
        frame.next = i < 0 ? Slot{} : slots[i];
        frame.member = i < 0 ? std::string_view() : kLevelMembers[i];
        break;
      }
      case Target::Teacher: {
        TeacherConfig& teacher = *frame.container.teacher;
        int i = memberIndex(name, kTeacherMembers);
        Slot slots[] = {slotOf(Target::LevelName, &teacher.Name),
                        slotOf(Target::Integer, &teacher.Base),
                        slotOf(Target::Integer, &teacher.HsaMax),
                        slotOf(Target::Integer, &teacher.MaxNiv),
                        slotOf(Target::Integer, &teacher.MaxClassesPerLvl),
                        slotOf(Target::LevelNames, &teacher.Requis),
                        slotOf(Target::LevelNames, &teacher.Evite)};
        frame.next = i < 0 ? Slot{} : slots[i];
        frame.member = i < 0 ? std::string_view() : kTeacherMembers[i];
        break;
      }
      default: break;  // an ignored object
    }
  }

  bool number(double approximate, json::string_view part) {
    if (!fault_.empty()) return true;
    text_.append(part.data(), part.size());
    Slot slot = takeSlot();
    bool read = true;
    if (slot.target == Target::Integer) {
      read = wholeNumber(text_, *slot.integer);
    } else if (slot.target == Target::Real) {
      read = realNumber(text_, approximate, *slot.real);
    } else if (slot.target != Target::Ignored) {
      read = false;
    }
    constexpr std::size_t kShown = 40;
    std::string shown = text_.size() > kShown ? text_.substr(0, kShown) + "..." : text_;
    if (!read) {
      kindFault(slot, "number " + shown);
    } else if (slot.target == Target::Real && std::fabs(*slot.real) > kMostClassHours) {
      fault_ = "json: hours " + shown + " at " + path() + " are beyond " + std::to_string(kMostClassHours) +
               " either way, the hours of a week";
    }
    text_.clear();
    return true;
  }

  // Records the first kind fault; the parser goes on, checking syntax only.
  bool kindFault(const Slot& slot, const std::string& what) {
    std::string where = path();
    if (where.empty()) {
      fault_ = "json: cannot read " + what + " as the request, which must be an object or null";
      return true;
    }
    fault_ = "json: cannot read " + what + " into " + kindName(slot.target) + " field " + where;
    if (slot.target == Target::Integer && what.rfind("number", 0) == 0)
      fault_ += " (a whole number within the signed 64-bit range is expected)";
    else if (slot.target == Target::Real && what.rfind("number", 0) == 0)
      fault_ += " (beyond the range of a double)";
    return true;
  }

  // The field being read, as teachers[0].base or structure["6e"].classes.
  std::string path() const {
    std::string where;
    for (const Frame& frame : frames_) {
      switch (frame.container.target) {
        case Target::Request: where += frame.member; break;
        case Target::Level:
        case Target::Teacher:
          where += '.';
          where += frame.member;
          break;
        case Target::Structure:
          where += '[';
          appendQuotedLevel(where, frame.level);
          where += ']';
          break;
        case Target::Teachers:
        case Target::LevelNames:
          where += '[' + std::to_string(frame.index) + ']';
          break;
        default: break;
      }
    }
    return where;
  }

  InputData& out_;
  std::vector<Frame> frames_;  // at most kMaxDepth: the parser stops deeper values
  std::string text_;           // the key, string or number being read
  std::string fault_;          // the first kind fault, empty while there is none
};

// A syntax fault, with the offset where the parser stopped.
std::string syntaxFault(const json::error_code& ec, std::string_view text, std::size_t at) {
  if (ec == json::error::incomplete) return "json: unexpected end of JSON input";
  std::string where = " at offset " + std::to_string(at);
  if (ec == json::error::too_deep)
    return "json: value nested deeper than " + std::to_string(kMaxDepth) + " levels" + where;
  if (at < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    char shown[16];
    if (c >= 0x20 && c < 0x7F && c != '\'')
      std::snprintf(shown, sizeof shown, " ('%c')", c);
    else
      std::snprintf(shown, sizeof shown, " (byte 0x%02x)", c);
    where += shown;
  }
  return "json: " + ec.message() + where;
}

}  // namespace

bool readInputData(std::string_view body, InputData& out, std::string& fault) {
  out = InputData{};
  fault.clear();
  if (body.size() > kMaxBodyBytes) {
    fault = "json: request body of " + std::to_string(body.size()) + " bytes exceeds the limit of " +
            std::to_string(kMaxBodyBytes) + " bytes";
    return false;
  }
  std::string copy;
  std::string_view text = prepareForParser(body, copy);

  json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;  // the binder replaces invalid bytes by U+FFFD
  json::basic_parser<RequestBinder> parser(options, out);
  json::error_code ec;
  // Stops after the first value; whatever follows it is never looked at.
  std::size_t at = parser.write_some(false, text.data(), text.size(), ec);
  if (ec) {
    fault = syntaxFault(ec, text, at);
    return false;
  }
  if (!parser.handler().fault().empty()) {
    fault = parser.handler().fault();
    return false;
  }
  return true;
}

}  // namespace velmora
