/*
 * Keeps one request on disk and serves it back to the page. A save turns the input into text first
 * and takes the lock only around the write, so slow formatting holds up nobody.
 */
#include "config_store.hpp"

#include <filesystem>
#include <mutex>

#include "json_read.hpp"
#include "json_write.hpp"
#include "platform.hpp"

namespace velmora {

namespace {

// Saves and reads of config.json take turns, so a read never sees a save
// half-done and two saves never interleave.
std::mutex configMutex;

}  // namespace

std::string getConfigFilePath() {
  const std::string exe = executablePath();
  // A bare name is resolved against the process's current directory.
  if (exe.empty()) return "config.json";
  // The path is read and returned as UTF-8, so folder names outside ASCII survive on Windows too.
  std::filesystem::path folder = std::filesystem::u8path(exe).parent_path();
  return (folder / "config.json").lexically_normal().u8string();
}

bool saveConfig(const InputData& input, const std::atomic<bool>& clientGone) {
  std::string bytes;
  std::string err = writeIndented(input, bytes);
  if (!err.empty()) {
    consoleWrite("Error marshaling config: " + err + "\n");
    // The result tells whether the client stayed, not whether the file was written.
    return !clientGone;
  }
  std::lock_guard<std::mutex> lock(configMutex);
  // Tested under the lock, because the flag may have risen while this thread waited for its turn.
  if (clientGone) return false;
  err = replaceFile(getConfigFilePath(), bytes);
  if (!err.empty()) consoleWrite("Error writing config file: " + err + "\n");
  return true;
}

void saveConfig(const InputData& input) {
  // This flag never rises, so the result carries no news and is dropped.
  const std::atomic<bool> stays{false};
  saveConfig(input, stays);
}

void removeLeftoverSaves() { removeLeftoverTemporaries(getConfigFilePath()); }

Response handleConfig(const Request& request) {
  const std::string_view method = request.method_string();
  if (method == "GET") {
    std::string bytes;
    bool read;
    {
      std::lock_guard<std::mutex> lock(configMutex);
      read = readWholeFile(getConfigFilePath(), bytes);
    }
    Response response{http::status::ok, 11};
    response.set(http::field::content_type, "application/json");
    // A failed read discards whatever `bytes` holds and answers an empty object.
    response.body() = read ? std::move(bytes) : std::string("{}");
    return response;
  }
  if (method == "POST") {
    InputData input;
    std::string fault;
    if (!readInputData(request.body(), input, fault)) {
      return errorResponse(http::status::bad_request, "Bad request: " + fault);
    }
    saveConfig(input);
    return Response{http::status::ok, 11};
  }
  return errorResponse(http::status::method_not_allowed, "Method not allowed");
}

}  // namespace velmora
