// libFuzzer target for the request reader: any bytes either give one line of
// fault, or a record that both forms of the writer can write and that reads
// back to itself. Built with sanitizers by `make fuzz`.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_read.hpp"
#include "json_write.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  velmora::InputData input;
  std::string fault;
  if (!velmora::readInputData(body, input, fault)) {
    if (fault.empty() || fault.find('\n') != std::string::npos) fail("fault not one line", fault);
    return 0;
  }
  std::string compact;
  std::string indented;
  std::string err = velmora::writeCompact(input, compact);
  if (!err.empty()) fail("compact write failed", err);
  err = velmora::writeIndented(input, indented);
  if (!err.empty()) fail("indented write failed", err);

  // What config.json holds reads back as the same record.
  velmora::InputData again;
  if (!velmora::readInputData(indented, again, fault)) fail("saved form unreadable", fault);
  std::string compactAgain;
  velmora::writeCompact(again, compactAgain);
  if (compactAgain != compact) fail("round trip changed the record", compact + " / " + compactAgain);
  return 0;
}
