// Reading an InputData from a request body: one table of (body, expected
// record or expected fault). An expected record is given as its compact JSON;
// the writer's output is one-to-one with the record (reals round-trip, absent
// and empty lists differ, an invalid byte is written \ufffd while U+FFFD is
// written raw), so comparing the writings compares the records. Checks that
// must not depend on the writer (exact doubles, -0) are separate tests below.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json_read.hpp"
#include "json_write.hpp"

namespace velmora {
namespace {

struct ReadCase {
  const char* label;
  std::string body;
  std::string expected;  // the record written compact, or a part of the fault text
  bool fault = false;
};

ReadCase ok(const char* label, std::string body, std::string expected) {
  return {label, std::move(body), std::move(expected) + "\n", false};
}
ReadCase bad(const char* label, std::string body, std::string faultPart) {
  return {label, std::move(body), std::move(faultPart), true};
}

const std::string kZero = R"({"structure":null,"teachers":null,"max_niv":0,"max_shared":0})";
const std::string kZeroTeacher =
    R"({"name":"","base":0,"hsa_max":0,"max_niv":0,"max_classes_per_lvl":0,"requis":null,"evite":null})";

// A request holding only these teachers (a JSON list).
std::string withTeachers(const std::string& teachers) {
  return R"({"structure":null,"teachers":)" + teachers + R"(,"max_niv":0,"max_shared":0})";
}
// A request holding only this structure (a JSON object).
std::string withStructure(const std::string& structure) {
  return R"({"structure":)" + structure + R"(,"teachers":null,"max_niv":0,"max_shared":0})";
}
// A teacher named `name` (JSON text, quoted) with every other field zero.
std::string namedTeacher(const std::string& name) {
  return R"({"name":)" + name + R"(,"base":0,"hsa_max":0,"max_niv":0,"max_classes_per_lvl":0,"requis":null,"evite":null})";
}

// A body of exactly `size` bytes: an object with one long ignored string.
std::string paddedBody(std::size_t size) {
  std::string body = R"({"foo":")" + std::string(size - 12, 'a') + R"("}  )";
  return body;
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::vector<ReadCase> readCases() {
  return {
      // The page's request, every field filled.
      ok("full request",
         R"({"structure":{"6e":{"heures_ce":4.5,"classes":5,"quinzaine":true},)"
         R"("3e":{"heures_ce":3.5,"classes":4,"quinzaine":false}},)"
         R"("teachers":[{"name":"DUPONT","base":18,"hsa_max":2,"max_niv":3,)"
         R"("max_classes_per_lvl":4,"requis":["6e"],"evite":["3e","4e"]}],"max_niv":3,"max_shared":1})",
         R"({"structure":{"3e":{"heures_ce":3.5,"classes":4,"quinzaine":false},)"
         R"("6e":{"heures_ce":4.5,"classes":5,"quinzaine":true}},)"
         R"("teachers":[{"name":"DUPONT","base":18,"hsa_max":2,"max_niv":3,)"
         R"("max_classes_per_lvl":4,"requis":["6e"],"evite":["3e","4e"]}],"max_niv":3,"max_shared":1})"),

      // Only the first value counts.
      ok("null body", "null", kZero),
      ok("null between white space", " \r\n\tnull \n", kZero),
      ok("garbage after the value", R"({"max_shared":1} }}{ not json "\)",
         R"({"structure":null,"teachers":null,"max_niv":0,"max_shared":1})"),
      ok("second value ignored", R"({"max_shared":1}{"max_shared":2})",
         R"({"structure":null,"teachers":null,"max_niv":0,"max_shared":1})"),
      ok("syntax error after the value ignored", R"(null,])", kZero),
      bad("empty body", "", "unexpected end of JSON input"),
      bad("white space only", " \n\t\r ", "unexpected end of JSON input"),
      bad("value cut short", R"({"max_shared":1)", "unexpected end of JSON input"),

      // Names: exact, then without regard to case; unknown ones skipped.
      ok("names in other cases",
         R"({"MAX_SHARED":2,"Max_Niv":3,"Structure":{"6e":{"HEURES_CE":1,"Classes":2,"QUINZAINE":true}},)"
         R"("TEACHERS":[{"NAME":"A","Base":1,"HSA_MAX":2,"Max_Niv":3,"MAX_CLASSES_PER_LVL":4,"Requis":[],"EVITE":null}]})",
         R"({"structure":{"6e":{"heures_ce":1,"classes":2,"quinzaine":true}},)"
         R"("teachers":[{"name":"A","base":1,"hsa_max":2,"max_niv":3,"max_classes_per_lvl":4,"requis":[],"evite":null}],)"
         R"("max_niv":3,"max_shared":2})"),
      // Dotless i and long s have capitals I and S.
      ok("non-ASCII letters whose capital is ASCII", "{\"max_\xC5\xBFhared\":2,\"max_n\xC4\xB1v\":3}",
         R"({"structure":null,"teachers":null,"max_niv":3,"max_shared":2})"),
      ok("a near name is not a match", R"({"max_shared ":2,"maxshared":3,"max_share":4})", kZero),
      ok("unknown members skipped whatever their value",
         R"({"foo":{"max_shared":9,"x":[1,{"y":null},"z",true,1e999]},"max_shared":1,"bar":"baz",)"
         R"("teachers":[{"name":"A","age":1e400,"extra":[[]]}]})",
         R"({"structure":null,"teachers":[)" + namedTeacher(R"("A")") + R"(],"max_niv":0,"max_shared":1})"),

      // Missing, null and empty.
      ok("empty object", "{}", kZero),
      ok("null members", R"({"structure":null,"teachers":null,"max_niv":null,"max_shared":null})", kZero),
      ok("null scalars in a teacher",
         R"({"teachers":[{"name":null,"base":null,"hsa_max":null,"requis":null,"evite":null}]})",
         withTeachers("[" + kZeroTeacher + "]")),
      ok("null elements", R"({"teachers":[null,{"requis":[null,"6e"]}]})",
         withTeachers("[" + kZeroTeacher + R"(,{"name":"","base":0,"hsa_max":0,"max_niv":0,)"
                                           R"("max_classes_per_lvl":0,"requis":["","6e"],"evite":null}])")),
      ok("null level", R"({"structure":{"5e":null}})",
         withStructure(R"({"5e":{"heures_ce":0,"classes":0,"quinzaine":false}})")),
      ok("empty lists and map stay empty", R"({"structure":{},"teachers":[]})",
         R"({"structure":{},"teachers":[],"max_niv":0,"max_shared":0})"),
      ok("requis missing is absent, [] is empty", R"({"teachers":[{"evite":[]}]})",
         withTeachers(R"([{"name":"","base":0,"hsa_max":0,"max_niv":0,"max_classes_per_lvl":0,"requis":null,"evite":[]}])")),

      // A member given twice: the last one wins, whole.
      ok("scalar given twice", R"({"max_shared":1,"MAX_SHARED":2,"max_niv":3,"max_niv":null})",
         R"({"structure":null,"teachers":null,"max_niv":0,"max_shared":2})"),
      ok("structure given twice",
         R"({"structure":{"6e":{"classes":1}},"structure":{"5e":{"classes":2}}})",
         withStructure(R"({"5e":{"heures_ce":0,"classes":2,"quinzaine":false}})")),
      ok("level given twice", R"({"structure":{"6e":{"classes":1,"quinzaine":true},"6e":{"heures_ce":2}}})",
         withStructure(R"({"6e":{"heures_ce":2,"classes":0,"quinzaine":false}})")),

      // Integers: whole numbers in the int64 range only.
      ok("int64 extremes", R"({"max_niv":-9223372036854775808,"max_shared":9223372036854775807})",
         R"({"structure":null,"teachers":null,"max_niv":-9223372036854775808,"max_shared":9223372036854775807})"),
      ok("negative zero integer", R"({"max_shared":-0})", kZero),
      bad("fraction in an integer", R"({"teachers":[{"base":18.5}]})",
          "cannot read number 18.5 into integer field teachers[0].base"),
      bad("decimal point in an integer", R"({"teachers":[{"base":18.0}]})",
          "cannot read number 18.0 into integer field teachers[0].base"),
      bad("exponent in an integer", R"({"teachers":[{"base":1e2}]})", "number 1e2 into integer field teachers[0].base"),
      bad("number in quotes", R"({"teachers":[{"base":"18"}]})", "cannot read string into integer field teachers[0].base"),
      bad("above int64", R"({"max_shared":9223372036854775808})", "number 9223372036854775808 into integer field max_shared"),
      bad("below int64", R"({"max_shared":-9223372036854775809})", "into integer field max_shared"),
      bad("far above int64", R"({"structure":{"6e":{"classes":123456789012345678901234567890}}})",
          R"(into integer field structure["6e"].classes)"),

      // Reals: any number that fits a double.
      ok("whole real", R"({"structure":{"6e":{"heures_ce":4}}})",
         withStructure(R"({"6e":{"heures_ce":4,"classes":0,"quinzaine":false}})")),
      ok("real with exponent", R"({"structure":{"6e":{"heures_ce":25E-1}}})",
         withStructure(R"({"6e":{"heures_ce":2.5,"classes":0,"quinzaine":false}})")),
      ok("real too small for a double is zero", R"({"structure":{"6e":{"heures_ce":1e-400}}})",
         withStructure(R"({"6e":{"heures_ce":0,"classes":0,"quinzaine":false}})")),
      ok("huge exponent, tiny value", R"({"structure":{"6e":{"heures_ce":1e-99999999999999999999}}})",
         withStructure(R"({"6e":{"heures_ce":0,"classes":0,"quinzaine":false}})")),
      bad("real beyond a double", R"({"structure":{"6e":{"heures_ce":1e400}}})",
          R"(number 1e400 into real field structure["6e"].heures_ce)"),
      bad("negative real beyond a double", R"({"structure":{"6e":{"heures_ce":-1.8e308}}})", "number -1.8e308 into real"),
      bad("huge exponent", R"({"structure":{"6e":{"heures_ce":1e99999999999999999999}}})",
          R"(into real field structure["6e"].heures_ce)"),
      // Hours of a class: at most those of a week, either way.
      ok("hours at the bound", R"({"structure":{"6e":{"heures_ce":168},"5e":{"heures_ce":-168}}})",
         withStructure(R"({"5e":{"heures_ce":-168,"classes":0,"quinzaine":false},)"
                       R"("6e":{"heures_ce":168,"classes":0,"quinzaine":false}})")),
      bad("hours beyond the bound", R"({"structure":{"6e":{"heures_ce":168.5}}})",
          R"(json: hours 168.5 at structure["6e"].heures_ce are beyond 168 either way)"),
      bad("hours far below the bound", R"({"structure":{"5e":{"heures_ce":-1e12}}})",
          R"(hours -1e12 at structure["5e"].heures_ce are beyond 168)"),
      bad("a double's largest hours", R"({"structure":{"5e":{"classes":2,"heures_ce":-1.7e308}}})",
          R"(hours -1.7e308 at structure["5e"].heures_ce)"),

      // Values of the wrong kind.
      bad("list as the request", "[]", "cannot read list as the request"),
      bad("string as the request", R"("x")", "cannot read string as the request"),
      bad("number as the request", "12", "cannot read number 12 as the request"),
      bad("boolean as the request", "true", "cannot read boolean as the request"),
      bad("number for a name", R"({"teachers":[{},{"name":12}]})", "cannot read number 12 into string field teachers[1].name"),
      bad("list for the structure", R"({"structure":[]})", "cannot read list into object field structure"),
      bad("string for a level", R"({"structure":{"6e":"x"}})", R"(cannot read string into object field structure["6e"])"),
      bad("string for a boolean", R"({"structure":{"6e":{"quinzaine":"true"}}})", R"(structure["6e"].quinzaine)"),
      bad("boolean for a number", R"({"max_niv":false})", "cannot read boolean into integer field max_niv"),
      bad("object for a list", R"({"teachers":[{"requis":{}}]})", "cannot read object into list field teachers[0].requis"),
      bad("number in a list of levels", R"({"teachers":[{"evite":["6e",5]}]})",
          "cannot read number 5 into string field teachers[0].evite[1]"),
      bad("string for a teacher", R"({"teachers":["A"]})", "cannot read string into object field teachers[0]"),
      bad("level name kept readable in a fault", "{\"structure\":{\"a\\n\\\"b\":{\"classes\":\"1\"}}}",
          R"(structure["a\u000a\"b"].classes)"),

      // Syntax first, then the first kind fault in reading order.
      bad("syntax error after a kind fault", R"({"teachers":[{"base":"18"}],"max_shared":})", "syntax error at offset"),
      bad("first kind fault wins", R"({"max_niv":"x","teachers":[{"base":1.5}]})", "field max_niv"),
      bad("first kind fault wins when nested", R"({"teachers":[{"name":1}],"max_shared":"x"})", "teachers[0].name"),
      bad("trailing comma", R"({"max_shared":1,})", "syntax error"),
      bad("single quotes", R"({'max_shared':1})", "syntax error"),
      bad("comment", R"(/* note */ {})", "syntax error"),
      bad("raw control character in a string", "{\"teachers\":[{\"name\":\"A\tB\"}]}", "syntax error"),
      bad("bad escape", R"({"teachers":[{"name":"\x41"}]})", "offset"),

      // Strings: escapes decoded, invalid UTF-8 bytes and lone surrogates become U+FFFD.
      ok("escapes decoded", R"({"teachers":[{"name":"\"\\\/\b\f\n\r\t\u00e9\u00E9"}]})",
         withTeachers("[" + namedTeacher(R"("\"\\/\b\f\n\r\téé")") + "]")),
      ok("surrogate pair", R"({"teachers":[{"name":"\ud83d\ude00"}]})",
         withTeachers("[" + namedTeacher("\"\xF0\x9F\x98\x80\"") + "]")),
      ok("lone surrogates", R"({"teachers":[{"name":"\ud800|\udc00|\ud800\u0041|\ud800\ud800\udc00"}]})",
         withTeachers("[" + namedTeacher("\"\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD" "A|\xEF\xBF\xBD\xF0\x90\x80\x80\"") +
                      "]")),
      ok("invalid UTF-8 bytes", "{\"teachers\":[{\"name\":\"A\xFF" "B\xE2\x82" "C\xC3\xA9\xED\xA0\x80\"}]}",
         withTeachers("[" + namedTeacher("\"A\xEF\xBF\xBD" "B\xEF\xBF\xBD\xEF\xBF\xBD" "C\xC3\xA9"
                                         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"") +
                      "]")),
      ok("invalid UTF-8 in a level name", "{\"structure\":{\"6\xE9\":null}}",
         withStructure("{\"6\xEF\xBF\xBD\":{\"heures_ce\":0,\"classes\":0,\"quinzaine\":false}}")),

      // Limits: nesting beyond 64 levels, in an ignored member too.
      bad("65 levels at the top", nested(65), "nested deeper than 64 levels"),
      bad("65 levels in an ignored member", R"({"foo":)" + nested(64) + "}", "nested deeper than 64 levels"),
      ok("64 levels in an ignored member", R"({"foo":)" + nested(63) + R"(,"max_shared":1})",
         R"({"structure":null,"teachers":null,"max_niv":0,"max_shared":1})"),
      bad("one byte above 16 MiB", paddedBody(kMaxBodyBytes + 1), "exceeds the limit of 16777216 bytes"),
      ok("exactly 16 MiB", paddedBody(kMaxBodyBytes), kZero),
  };
}

TEST(JsonRead, Table) {
  for (const ReadCase& c : readCases()) {
    SCOPED_TRACE(c.label);
    InputData record;
    std::string fault;
    bool read = readInputData(c.body, record, fault);
    if (c.fault) {
      EXPECT_FALSE(read);
      EXPECT_NE(fault.find(c.expected), std::string::npos) << "fault: " << fault;
      EXPECT_EQ(fault.find('\n'), std::string::npos) << "fault: " << fault;
      EXPECT_EQ(fault.rfind("json: ", 0), 0u) << "fault: " << fault;
    } else {
      ASSERT_TRUE(read) << fault;
      std::string written;
      ASSERT_EQ(writeCompact(record, written), "");
      EXPECT_EQ(written, c.expected);
    }
  }
}

// Reals are converted from the number's own text: the nearest double, exactly.
TEST(JsonRead, RealsAreExact) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"0.1", 0.1},
      {"4.35", 4.35},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"4.9e-324", 4.9e-324},
      {"0.30000000000000004441", 0.30000000000000004},
      {"167.99999999999999999", 168.0},  // rounds to the bound itself
      {"-3.5000000000000000001", -3.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    InputData record;
    std::string fault;
    ASSERT_TRUE(readInputData(std::string(R"({"structure":{"6e":{"heures_ce":)") + c.text + "}}}", record, fault))
        << fault;
    EXPECT_EQ(record.Structure->at("6e").HeuresCE, c.value);
  }
  // Numbers that a double holds but that are beyond the hours of a week.
  for (const char* text : {"1.7976931348623157e308", "9007199254740993", "123456789012345678901234567890"}) {
    SCOPED_TRACE(text);
    InputData record;
    std::string fault;
    EXPECT_FALSE(readInputData(std::string(R"({"structure":{"6e":{"heures_ce":)") + text + "}}}", record, fault));
    EXPECT_NE(fault.find("beyond 168"), std::string::npos) << fault;
  }
}

TEST(JsonRead, NegativeZeroRealKeepsItsSign) {
  InputData record;
  std::string fault;
  ASSERT_TRUE(readInputData(R"({"structure":{"6e":{"heures_ce":-0}}})", record, fault)) << fault;
  EXPECT_EQ(record.Structure->at("6e").HeuresCE, 0.0);
  EXPECT_TRUE(std::signbit(record.Structure->at("6e").HeuresCE));
}

// A value that Boost.JSON cannot read as is (a lone surrogate) in a big body:
// the rewritten copy keeps every offset, so a later syntax error is placed right.
TEST(JsonRead, SyntaxOffsetAfterRewrite) {
  InputData record;
  std::string fault;
  EXPECT_FALSE(readInputData(R"({"teachers":[{"name":"\ud800"}],"max_shared":x})", record, fault));
  EXPECT_NE(fault.find("syntax error at offset 45 ('x')"), std::string::npos) << fault;
}

}  // namespace
}  // namespace velmora
