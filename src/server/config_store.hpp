// config.json beside the executable: the last readable request, in indented
// form, which the page reads back at start to restore its form.
#pragma once

#include <atomic>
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
// The same for a request whose client may leave: once the save's turn comes
// (saves take turns), nothing is written if `clientGone` has risen meanwhile.
// Returns false then.
bool saveConfig(const InputData& input, const std::atomic<bool>& clientGone);

// Removes the temporary files that saves cut short by a crash or a kill left
// beside config.json (never config.json, never any other file). Run at start.
void removeLeftoverSaves();

// GET: the file's bytes unchanged, or "{}" (also when config.json is a
// symbolic link, which is never followed). POST: read and save a request.
Response handleConfig(const Request& request);

}  // namespace velmora
