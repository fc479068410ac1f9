// Finding a browser to open the page in application mode. The candidates are
// Windows install places of Chrome and Edge; the probing itself is plain
// string work, so it is shared by every build and tested off Windows too.
#include "platform.hpp"

namespace velmora {

std::string locateChrome(const std::function<std::string(const std::string&)>& getenv,
                         const std::function<bool(const std::string&)>& exists) {
  static const char kChrome[] = "\\Google\\Chrome\\Application\\chrome.exe";
  static const char kEdge[] = "\\Microsoft\\Edge\\Application\\msedge.exe";
  const std::string programFiles = getenv("ProgramFiles");
  const std::string programFilesX86 = getenv("ProgramFiles(x86)");
  const std::string localAppData = getenv("LocalAppData");
  // Joined as they stand: an unset variable gives the bare suffix, a path from
  // the root of the current drive.
  const std::string candidates[] = {
      programFiles + kChrome, programFilesX86 + kChrome, localAppData + kChrome,
      programFiles + kEdge,   programFilesX86 + kEdge,
  };
  for (const std::string& candidate : candidates) {
    if (exists(candidate)) return candidate;
  }
  return "";
}

}  // namespace velmora
