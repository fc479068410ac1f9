// config.json beside the executable: the last readable request, in indented
// form, which the page reads back at start to restore its form.
#pragma once

#include <string>

#include "http_server.hpp"
#include "records.hpp"

namespace velmora {

// "config.json" in the executable's folder; the bare name when the system
// cannot say where the executable is. Worked out afresh at every call.
std::string getConfigFilePath();

// Writes `input` to config.json as a whole. Failures are printed on the
// console and go no further: a failed save never fails a request.
void saveConfig(const InputData& input);

// Removes the temporary files that saves cut short by a crash or a kill left
// beside config.json (never config.json, never any other file). Run at start.
void removeLeftoverSaves();

// GET: the file's bytes unchanged, or "{}". POST: read and save a request.
Response handleConfig(const Request& request);

}  // namespace velmora
