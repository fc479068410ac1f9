// Writing the wire records. The output is our own: members in field order,
// maps in byte order of their keys (std::map already iterates so), shortest
// round-trip reals, and the same string escapes in both forms.
#include "json_write.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "utf8.hpp"

namespace velmora {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// A string between quotes. Escaped: quote, backslash, control characters,
// <, > and & (the text may end up inside HTML), U+2028 and U+2029 (line ends
// for JavaScript), and each byte that is not valid UTF-8 as \ufffd.
void appendString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      std::size_t length = utf8SequenceLength(text, at);
      if (length == 0) {
        out += "\\ufffd";
        ++at;
      } else if (length == 3 && c == 0xE2 && text[at + 1] == '\x80' &&
                 (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
        out += text[at + 2] == '\xA8' ? "\\u2028" : "\\u2029";
        at += 3;
      } else {
        out.append(text, at, length);
        at += length;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<':
      case '>':
      case '&':
        out += "\\u00";
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 0xF];
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHexDigits[c >> 4];
          out += kHexDigits[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++at;
  }
  out += '"';
}

// Builds one document. Objects and lists that have members or elements go
// through open/item/close, which place line breaks and indentation in the
// indented form; empty ones are written {} or [] in place.
class Writer {
 public:
  Writer(std::string& out, bool indented) : out_(out), indented_(indented) {}

  const std::string& error() const { return error_; }

  void open(char bracket) {
    out_ += bracket;
    ++depth_;
    first_ = true;
  }
  void close(char bracket) {
    --depth_;
    newline();
    out_ += bracket;
    first_ = false;
  }
  // Starts an element of the list or object being written.
  void item() {
    if (!first_) out_ += ',';
    first_ = false;
    newline();
  }
  void member(std::string_view name) {
    item();
    appendString(out_, name);
    out_ += ':';
    if (indented_) out_ += ' ';
  }

  void text(std::string_view value) { appendString(out_, value); }
  void integer(int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out_.append(digits, result.ptr);
  }
  void boolean(bool value) { out_ += value ? "true" : "false"; }
  void null() { out_ += "null"; }
  void real(double value, std::string_view field) {
    if (!std::isfinite(value)) {
      if (error_.empty())
        error_ = "json: cannot write " + std::string(std::isnan(value) ? "NaN" : value > 0 ? "+Inf" : "-Inf") +
                 " in real field " + std::string(field) + ": not a finite number";
      out_ += '0';
      return;
    }
    out_ += formatReal(value);
  }

  // A list: [] when empty, else each element through `write`.
  template <class List, class Write>
  void list(const List& elements, Write write) {
    if (elements.empty()) {
      out_ += "[]";
      return;
    }
    open('[');
    for (const auto& element : elements) {
      item();
      write(element);
    }
    close(']');
  }
  // An object from a map: {} when empty, else each key as a member name and
  // its value through `write`.
  template <class Map, class Write>
  void object(const Map& members, Write write) {
    if (members.empty()) {
      out_ += "{}";
      return;
    }
    open('{');
    for (const auto& [name, value] : members) {
      member(name);
      write(value);
    }
    close('}');
  }
  // The same for a list or map that may be absent: null when it is.
  template <class List, class Write>
  void list(const std::optional<List>& elements, Write write) {
    if (elements) list(*elements, write);
    else null();
  }
  template <class Map, class Write>
  void object(const std::optional<Map>& members, Write write) {
    if (members) object(*members, write);
    else null();
  }

  // A list of strings, or one that may be absent.
  template <class Names>
  void names(const Names& values) {
    list(values, [this](const std::string& name) { text(name); });
  }

 private:
  void newline() {
    if (!indented_) return;
    out_ += '\n';
    out_.append(2 * static_cast<std::size_t>(depth_), ' ');
  }

  std::string& out_;
  bool indented_;
  int depth_ = 0;
  bool first_ = true;  // no element written yet in the innermost open bracket
  std::string error_;
};

void writeLevel(Writer& w, const LevelConfig& level) {
  w.open('{');
  w.member("heures_ce");
  w.real(level.HeuresCE, "heures_ce");
  w.member("classes");
  w.integer(level.Classes);
  w.member("quinzaine");
  w.boolean(level.Q);
  w.close('}');
}

void writeTeacher(Writer& w, const TeacherConfig& teacher) {
  w.open('{');
  w.member("name");
  w.text(teacher.Name);
  w.member("base");
  w.integer(teacher.Base);
  w.member("hsa_max");
  w.integer(teacher.HsaMax);
  w.member("max_niv");
  w.integer(teacher.MaxNiv);
  w.member("max_classes_per_lvl");
  w.integer(teacher.MaxClassesPerLvl);
  w.member("requis");
  w.names(teacher.Requis);
  w.member("evite");
  w.names(teacher.Evite);
  w.close('}');
}

void writeInput(Writer& w, const InputData& input) {
  w.open('{');
  w.member("structure");
  w.object(input.Structure, [&w](const LevelConfig& config) { writeLevel(w, config); });
  w.member("teachers");
  w.list(input.Teachers, [&w](const TeacherConfig& teacher) { writeTeacher(w, teacher); });
  w.member("max_niv");
  w.integer(input.MaxNiv);
  w.member("max_shared");
  w.integer(input.MaxShared);
  w.close('}');
}

void writeSolutionTeacher(Writer& w, const SolutionTeacher& teacher) {
  w.open('{');
  w.member("name");
  w.text(teacher.Name);
  w.member("heures");
  w.real(teacher.Heures, "heures");
  w.member("niveaux");
  w.names(teacher.Niveaux);
  w.member("details");
  w.names(teacher.Details);
  w.close('}');
}

void writeResponse(Writer& w, const SolveResponse& response) {
  w.open('{');
  w.member("solutions");
  w.list(response.Solutions, [&w](const Solution& solution) {
    w.object(solution, [&w](const SolutionTeacher& teacher) { writeSolutionTeacher(w, teacher); });
  });
  w.member("too_many");
  w.boolean(response.TooMany);
  w.close('}');
}

// "value" is a number, the new list of level names for requis and evite, or
// true for retirer. Within a pair a change has no count of its own.
void writeChange(Writer& w, const DiagnosisChange& change, bool counted = true) {
  w.open('{');
  w.member("text");
  w.text(change.Text);
  if (counted) {
    w.member("solutions");
    w.integer(change.Solutions);
    w.member("more");
    w.boolean(change.More);
  }
  w.member("teacher");
  w.integer(change.Teacher);
  w.member("field");
  w.text(change.Field);
  w.member("value");
  if (change.Levels) w.names(*change.Levels);
  else if (change.Remove) w.boolean(true);
  else w.integer(change.Number);
  w.close('}');
}

void writePair(Writer& w, const DiagnosisPair& pair) {
  w.open('{');
  w.member("text");
  w.text(pair.Text);
  w.member("solutions");
  w.integer(pair.Solutions);
  w.member("more");
  w.boolean(pair.More);
  w.member("changes");
  w.list(pair.Changes, [&w](const DiagnosisChange& change) { writeChange(w, change, false); });
  w.close('}');
}

void writeDiagnosis(Writer& w, const DiagnoseResponse& response) {
  w.open('{');
  w.member("causes");
  w.names(response.Causes);
  w.member("changes");
  w.list(response.Changes, [&w](const DiagnosisChange& change) { writeChange(w, change); });
  w.member("pairs");
  w.list(response.Pairs, [&w](const DiagnosisPair& pair) { writePair(w, pair); });
  w.member("tried");
  w.integer(response.Tried);
  w.member("complete");
  w.boolean(response.Complete);
  w.close('}');
}

}  // namespace

std::string formatReal(double value) {
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The shortest digits that read back as `value`, as d.ddde±x.
  char buffer[64];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  int exponent = 0;
  std::from_chars(scientific.data() + e + 2, end, exponent);
  if (scientific[e + 1] == '-') exponent = -exponent;

  std::string text;
  double magnitude = std::fabs(value);
  if (magnitude < 1e-6 || magnitude >= 1e21) {
    text.assign(mantissa);
    text += 'e';
    text += exponent < 0 ? '-' : '+';
    text += std::to_string(exponent < 0 ? -exponent : exponent);
    return text;
  }
  // Plain form from the same digits: 1.5e+2 -> 150, 1.25e-3 -> 0.00125. Whole
  // values are padded with zeros after the shortest digits (1e+20 -> 1 and 20
  // zeros), never given the exact binary value's digits.
  if (mantissa.front() == '-') {
    text += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  int count = static_cast<int>(digits.size());
  if (exponent >= count - 1) {
    text += digits;
    text.append(static_cast<std::size_t>(exponent - (count - 1)), '0');
  } else if (exponent >= 0) {
    text.append(digits, 0, static_cast<std::size_t>(exponent + 1));
    text += '.';
    text.append(digits, static_cast<std::size_t>(exponent + 1), std::string::npos);
  } else {
    text += "0.";
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text += digits;
  }
  return text;
}

std::string writeCompact(const SolveResponse& response, std::string& out) {
  out.clear();
  Writer w(out, false);
  writeResponse(w, response);
  out += '\n';
  return w.error();
}

std::string writeCompact(const InputData& input, std::string& out) {
  out.clear();
  Writer w(out, false);
  writeInput(w, input);
  out += '\n';
  return w.error();
}

std::string writeIndented(const InputData& input, std::string& out) {
  out.clear();
  Writer w(out, true);
  writeInput(w, input);
  return w.error();
}

std::string writeCompact(const DiagnoseResponse& response, std::string& out) {
  out.clear();
  Writer w(out, false);
  writeDiagnosis(w, response);
  out += '\n';
  return w.error();
}

}  // namespace velmora
