// Writing the wire records: one table of (record, exact bytes) for both forms,
// one of (real, text) for the number form, and the read-then-write path that
// config.json takes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "json_read.hpp"
#include "json_write.hpp"

namespace velmora {
namespace {

// One row of the table. The record type and the form are hidden behind `write`, so SolveResponse
// and InputData rows, compact and indented, share a single loop.
struct WriteCase {
  const char* label;
  // Appends or fills the text through its argument and returns the fault text. An empty return
  // means the write succeeded, which is why the table test compares it with "".
  std::function<std::string(std::string&)> write;
  std::string expected;
};

// The record is captured by value because the lambda is called only after this function has
// returned and its parameter is gone. A compact expectation has to end with a newline, which the
// writer adds after the closing brace.
WriteCase compact(const char* label, SolveResponse response, std::string expected) {
  return {label, [response](std::string& out) { return writeCompact(response, out); }, std::move(expected)};
}
// The overload is picked by record type: `none` below goes to the SolveResponse one, `InputData{}`
// comes here.
WriteCase compact(const char* label, InputData input, std::string expected) {
  return {label, [input](std::string& out) { return writeCompact(input, out); }, std::move(expected)};
}
// Unlike the compact form, the indented one ends at the closing brace, so expectations here carry
// no final newline.
WriteCase indented(const char* label, InputData input, std::string expected) {
  return {label, [input](std::string& out) { return writeIndented(input, out); }, std::move(expected)};
}

// Builds only the teacher's entry. The key it is stored under in a Solution is given separately by
// the caller, so the two can differ, as in StringEscapes, where the key is "k" and the name
// varies.
SolutionTeacher share(std::string name, double heures, std::vector<std::string> niveaux,
                      std::vector<std::string> details) {
  return SolutionTeacher{std::move(name), heures, std::move(niveaux), std::move(details)};
}

// A request as the page sends it: levels in the page's order, one teacher
// without requis, one with an empty evite.
InputData pageRequest() {
  InputData input;
  // Structure starts out absent, so a map has to be put in before the dereferences that follow.
  // Levels are then added from 6e down to 3e, while the expected texts list 3e first, so the rows
  // using this request also check the order of output.
  input.Structure = StructureMap{};
  (*input.Structure)["6e"] = {4.5, 2, true};
  (*input.Structure)["5e"] = {4.5, 1, false};
  (*input.Structure)["4e"] = {3.5, 0, false};
  (*input.Structure)["3e"] = {3.5, 1, true};
  input.Teachers = std::vector<TeacherConfig>{
      {"DUPONT", 18, 2, 3, 0, std::nullopt, std::vector<std::string>{"3e"}},
      {"<A&B>", 15, 0, 0, 2, std::vector<std::string>{"6e", "5e"}, std::vector<std::string>{}},
  };
  input.MaxNiv = 3;
  // A negative count is written as it stands, "-1"; the writer does not clamp or reject it.
  input.MaxShared = -1;
  return input;
}

// Two spaces per depth and one member or element per line, except that an empty list stays "[]" on
// its own member's line. Exact bytes are compared, so any change of spacing in the writer shows up
// here.
const char kPageRequestIndented[] =
    "{\n"
    "  \"structure\": {\n"
    "    \"3e\": {\n"
    "      \"heures_ce\": 3.5,\n"
    "      \"classes\": 1,\n"
    "      \"quinzaine\": true\n"
    "    },\n"
    "    \"4e\": {\n"
    "      \"heures_ce\": 3.5,\n"
    "      \"classes\": 0,\n"
    "      \"quinzaine\": false\n"
    "    },\n"
    "    \"5e\": {\n"
    "      \"heures_ce\": 4.5,\n"
    "      \"classes\": 1,\n"
    "      \"quinzaine\": false\n"
    "    },\n"
    "    \"6e\": {\n"
    "      \"heures_ce\": 4.5,\n"
    "      \"classes\": 2,\n"
    "      \"quinzaine\": true\n"
    "    }\n"
    "  },\n"
    "  \"teachers\": [\n"
    "    {\n"
    "      \"name\": \"DUPONT\",\n"
    "      \"base\": 18,\n"
    "      \"hsa_max\": 2,\n"
    "      \"max_niv\": 3,\n"
    "      \"max_classes_per_lvl\": 0,\n"
    "      \"requis\": null,\n"
    "      \"evite\": [\n"
    "        \"3e\"\n"
    "      ]\n"
    "    },\n"
    "    {\n"
    "      \"name\": \"\\u003cA\\u0026B\\u003e\",\n"
    "      \"base\": 15,\n"
    "      \"hsa_max\": 0,\n"
    "      \"max_niv\": 0,\n"
    "      \"max_classes_per_lvl\": 2,\n"
    "      \"requis\": [\n"
    "        \"6e\",\n"
    "        \"5e\"\n"
    "      ],\n"
    "      \"evite\": []\n"
    "    }\n"
    "  ],\n"
    "  \"max_niv\": 3,\n"
    "  \"max_shared\": -1\n"
    "}";

std::vector<WriteCase> writeCases() {
  // Left as constructed: Solutions is absent and must be written null, in contrast to `emptyList`,
  // whose present but empty list gives [].
  SolveResponse none;
  SolveResponse emptyList;
  emptyList.Solutions = std::vector<Solution>{};
  emptyList.TooMany = true;

  // Teacher names in byte order: digits, capitals, small letters, non-ASCII.
  SolveResponse two;
  // Inserted as b, É, B, 2 but expected as 2, B, b, É, following the first bytes 0x32, 0x42, 0x62,
  // 0xC3. The second, empty solution must still appear, as {}.
  two.Solutions = std::vector<Solution>{
      Solution{{"b", share("b", 18, {"6e", "3e"}, {"2 classes de 6e", "1/2 classe de 3e"})},
               {"\xC3\x89MILE", share("\xC3\x89MILE", 0, {}, {})},
               {"B", share("B", 4.5, {"5e"}, {"1 classe de 5e"})},
               {"2", share("2", 0.5, {}, {})}},
      Solution{},
  };

  // Both containers are present but empty, so they are written {} and [] where the zero request
  // has null twice.
  InputData empty;
  empty.Structure = StructureMap{};
  empty.Teachers = std::vector<TeacherConfig>{};

  // A default teacher still writes every member: an empty name, zeros, and null for both lists.
  InputData zeroTeacher;
  zeroTeacher.Teachers = std::vector<TeacherConfig>{TeacherConfig{}};

  return {
      compact("no solution", none, "{\"solutions\":null,\"too_many\":false}\n"),
      compact("empty solution list", emptyList, "{\"solutions\":[],\"too_many\":true}\n"),
      compact("solutions", two,
              "{\"solutions\":[{"
              "\"2\":{\"name\":\"2\",\"heures\":0.5,\"niveaux\":[],\"details\":[]},"
              "\"B\":{\"name\":\"B\",\"heures\":4.5,\"niveaux\":[\"5e\"],\"details\":[\"1 classe de 5e\"]},"
              "\"b\":{\"name\":\"b\",\"heures\":18,\"niveaux\":[\"6e\",\"3e\"],"
              "\"details\":[\"2 classes de 6e\",\"1/2 classe de 3e\"]},"
              "\"\xC3\x89MILE\":{\"name\":\"\xC3\x89MILE\",\"heures\":0,\"niveaux\":[],\"details\":[]}"
              "},{}],\"too_many\":false}\n"),
      compact("zero request", InputData{}, "{\"structure\":null,\"teachers\":null,\"max_niv\":0,\"max_shared\":0}\n"),
      compact("empty map and list", empty, "{\"structure\":{},\"teachers\":[],\"max_niv\":0,\"max_shared\":0}\n"),
      compact("page request", pageRequest(),
              "{\"structure\":{\"3e\":{\"heures_ce\":3.5,\"classes\":1,\"quinzaine\":true},"
              "\"4e\":{\"heures_ce\":3.5,\"classes\":0,\"quinzaine\":false},"
              "\"5e\":{\"heures_ce\":4.5,\"classes\":1,\"quinzaine\":false},"
              "\"6e\":{\"heures_ce\":4.5,\"classes\":2,\"quinzaine\":true}},"
              "\"teachers\":[{\"name\":\"DUPONT\",\"base\":18,\"hsa_max\":2,\"max_niv\":3,\"max_classes_per_lvl\":0,"
              "\"requis\":null,\"evite\":[\"3e\"]},"
              "{\"name\":\"\\u003cA\\u0026B\\u003e\",\"base\":15,\"hsa_max\":0,\"max_niv\":0,\"max_classes_per_lvl\":2,"
              "\"requis\":[\"6e\",\"5e\"],\"evite\":[]}],\"max_niv\":3,\"max_shared\":-1}\n"),
      indented("page request", pageRequest(), kPageRequestIndented),
      indented("zero request", InputData{},
               "{\n  \"structure\": null,\n  \"teachers\": null,\n  \"max_niv\": 0,\n  \"max_shared\": 0\n}"),
      indented("empty map and list", empty,
               "{\n  \"structure\": {},\n  \"teachers\": [],\n  \"max_niv\": 0,\n  \"max_shared\": 0\n}"),
      indented("zero teacher", zeroTeacher,
               "{\n  \"structure\": null,\n  \"teachers\": [\n    {\n      \"name\": \"\",\n      \"base\": 0,\n"
               "      \"hsa_max\": 0,\n      \"max_niv\": 0,\n      \"max_classes_per_lvl\": 0,\n"
               "      \"requis\": null,\n      \"evite\": null\n    }\n  ],\n  \"max_niv\": 0,\n  \"max_shared\": 0\n}"),
  };
}

// Expectations do not stop the loop, so one failing row leaves the later ones running, with the
// label telling which row it was.
TEST(JsonWrite, Table) {
  for (const WriteCase& c : writeCases()) {
    SCOPED_TRACE(c.label);
    std::string out;
    EXPECT_EQ(c.write(out), "");
    EXPECT_EQ(out, c.expected);
  }
}

// Strings, written as a teacher's name in the compact answer.
TEST(JsonWrite, StringEscapes) {
  struct Case {
    const char* label;
    std::string name;
    std::string written;  // between the quotes
  } cases[] = {
      {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
      {"short escapes", "\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {"other control characters", std::string("\x00\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
      {"HTML characters", "<b>&</b>", "\\u003cb\\u003e\\u0026\\u003c/b\\u003e"},
      {"JavaScript line ends", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a\\u2028b\\u2029c"},
      {"written raw", "/'\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xE2\x80\xAA",
       "/'\x7f\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xE2\x80\xAA"},
      {"invalid bytes, each one", "a\xFF" "b\xE2\x82" "c\xC0\xAF\xED\xA0\x80", "a\\ufffdb\\ufffd\\ufffdc\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SolveResponse response;
    // Only the name varies; the key stays a plain "k", so the escaped text appears in just one
    // place of the answer.
    response.Solutions = std::vector<Solution>{Solution{{"k", share(c.name, 1, {}, {})}}};
    std::string out;
    ASSERT_EQ(writeCompact(response, out), "");
    EXPECT_EQ(out, "{\"solutions\":[{\"k\":{\"name\":\"" + c.written +
                       "\",\"heures\":1,\"niveaux\":[],\"details\":[]}}],\"too_many\":false}\n");
  }
}

TEST(JsonWrite, Reals) {
  // The rows pin both switches of notation: 0.000001 is plain while the next double below takes an
  // exponent, and 999999999999999900000 is plain while 1e21 becomes "1e+21". Positive exponents
  // carry a plus sign, negative ones no padding zero. Digits are just enough to read the same
  // double back. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal is
  // already ...992 before it is formatted.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {4, "4"},
      {4.5, "4.5"},
      {18, "18"},
      {0, "0"},
      {-0.0, "-0"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {0.000001, "0.000001"},
      {9.999999999999997e-7, "9.999999999999997e-7"},  // the double below 1e-6
      {1e-7, "1e-7"},
      {-2.5e-10, "-2.5e-10"},
      {1e20, "100000000000000000000"},
      {999999999999999900000.0, "999999999999999900000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992"},
      {123456789.125, "123456789.125"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatReal(c.value), c.text);
  }
}

// JSON has no notation for NaN or the infinities, so the writer has to return a fault instead of
// text.
TEST(JsonWrite, NonFiniteRealFailsTheWholeWrite) {
  const double kNonFinite[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
  for (double value : kNonFinite) {
    SCOPED_TRACE(value);
    SolveResponse response;
    response.Solutions = std::vector<Solution>{Solution{{"A", share("A", value, {}, {})}}};
    std::string out;
    // This also catches a write that wrongly succeeds: its empty return does not contain the
    // member's name, so find gives npos.
    EXPECT_NE(writeCompact(response, out).find("heures"), std::string::npos);

    InputData input;
    input.Structure = StructureMap{{"6e", LevelConfig{value, 1, false}}};
    // `out` is reused across the three writes and not examined, since the test demands nothing of
    // its contents after a fault.
    EXPECT_NE(writeIndented(input, out).find("heures_ce"), std::string::npos);
    EXPECT_NE(writeCompact(input, out), "");
  }
}

// What config.json receives for a request: names in any case come back in
// their own, unknown members are gone, levels in byte order, absent requis
// null and empty evite [], special characters escaped, U+FFFD written raw.
TEST(JsonWrite, RequestReadThenWrittenIndented) {
  // The last piece is an ordinary literal because \xFF must be one real byte; in a raw string it
  // would be a backslash and three characters. Level 3e is null and 4e lacks two members, so zeros
  // and false are expected for what they leave out.
  const std::string body =
      R"({"foo":{"deep":[1,2]},"Structure":{"6e":{"heures_ce":4,"classes":1,"quinzaine":true},)"
      R"("5e":{"heures_ce":4.5,"classes":1,"quinzaine":false},"4e":{"heures_ce":3.5},"3e":null},)"
      "\"teachers\":[{\"name\":\"A<&\xFF\",\"base\":18,\"evite\":[]}],\"MAX_SHARED\":2,\"max_niv\":3}";
  InputData input;
  std::string fault;
  ASSERT_TRUE(readInputData(body, input, fault)) << fault;
  std::string out;
  ASSERT_EQ(writeIndented(input, out), "");
  EXPECT_EQ(out,
            "{\n"
            "  \"structure\": {\n"
            "    \"3e\": {\n      \"heures_ce\": 0,\n      \"classes\": 0,\n      \"quinzaine\": false\n    },\n"
            "    \"4e\": {\n      \"heures_ce\": 3.5,\n      \"classes\": 0,\n      \"quinzaine\": false\n    },\n"
            "    \"5e\": {\n      \"heures_ce\": 4.5,\n      \"classes\": 1,\n      \"quinzaine\": false\n    },\n"
            "    \"6e\": {\n      \"heures_ce\": 4,\n      \"classes\": 1,\n      \"quinzaine\": true\n    }\n"
            "  },\n"
            "  \"teachers\": [\n"
            "    {\n"
            "      \"name\": \"A\\u003c\\u0026\xEF\xBF\xBD\",\n"
            "      \"base\": 18,\n      \"hsa_max\": 0,\n      \"max_niv\": 0,\n      \"max_classes_per_lvl\": 0,\n"
            "      \"requis\": null,\n"
            "      \"evite\": []\n"
            "    }\n"
            "  ],\n"
            "  \"max_niv\": 3,\n"
            "  \"max_shared\": 2\n"
            "}");

  // The compact form of what was written reads back to the same record.
  std::string compactOnce;
  // The text read back below is the indented `out`; the compact writings serve to compare the two
  // records, as they would differ if a member, a null or an empty list were lost on the way.
  ASSERT_EQ(writeCompact(input, compactOnce), "");
  InputData again;
  ASSERT_TRUE(readInputData(out, again, fault)) << fault;
  std::string compactTwice;
  ASSERT_EQ(writeCompact(again, compactTwice), "");
  EXPECT_EQ(compactTwice, compactOnce);
}

}  // namespace
}  // namespace velmora
