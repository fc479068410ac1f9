// Writing the wire records: members in field order, maps in byte order,
// shortest round-trip reals, <, >, &, U+2028 and U+2029 escaped. Two forms:
// compact (no white space, one line feed after the closing brace) for answers,
// indented (two spaces, no final line feed) for config.json.
#pragma once

#include <string>

#include "records.hpp"

namespace velmora {

// Each returns an empty string on success, else the error's text (the only
// failure is a real that is not a finite number); `out` is then unspecified.
std::string writeCompact(const SolveResponse& response, std::string& out);
std::string writeCompact(const InputData& input, std::string& out);
std::string writeIndented(const InputData& input, std::string& out);
std::string writeCompact(const DiagnoseResponse& response, std::string& out);

// The shortest decimal text that reads back as `value`, JSON style: no
// exponent within [1e-6, 1e21), "18" not "18.0", "1e+21", "1e-7", "-0".
// Precondition: `value` is finite.
std::string formatReal(double value);

}  // namespace velmora
