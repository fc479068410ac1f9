// Which browser the page opens in: the five install places, in order, with a
// fake environment and a fake file system.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform.hpp"

namespace velmora {
namespace {

// One fake machine: `env` holds the variables that are set, `files` the exact paths that exist,
// and an empty `expected` means no browser is found.
struct Case {
  const char* what;
  std::map<std::string, std::string> env;
  std::set<std::string> files;
  std::string expected;
};

TEST(LocateChrome, TriesTheFivePlacesInOrder) {
  // Both suffixes start with a backslash, so a variable's value is joined to them without a
  // separator; an empty value leaves the suffix itself as the path.
  const std::string chrome = "\\Google\\Chrome\\Application\\chrome.exe";
  const std::string edge = "\\Microsoft\\Edge\\Application\\msedge.exe";
  const std::map<std::string, std::string> all = {
      {"ProgramFiles", "C:\\Program Files"},
      {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
      {"LocalAppData", "C:\\Users\\Hélène\\AppData\\Local"}};
  // Where two browsers are present, `files` holds both, so the result shows which place wins. In
  // the last case ProgramFiles is unset and gives the bare suffix, which must win over the copy
  // under C:\L.
  const Case cases[] = {
      {"nothing installed", all, {}, ""},
      {"Chrome per user beats Edge", all,
       {"C:\\Users\\Hélène\\AppData\\Local" + chrome, "C:\\Program Files" + edge},
       "C:\\Users\\Hélène\\AppData\\Local" + chrome},
      {"Chrome 64-bit first", all,
       {"C:\\Program Files (x86)" + chrome, "C:\\Program Files" + chrome},
       "C:\\Program Files" + chrome},
      {"Edge 64-bit before 32-bit", all,
       {"C:\\Program Files (x86)" + edge, "C:\\Program Files" + edge},
       "C:\\Program Files" + edge},
      {"Edge 32-bit last", all, {"C:\\Program Files (x86)" + edge},
       "C:\\Program Files (x86)" + edge},
      {"unset variable gives the bare suffix", {}, {chrome}, chrome},
      {"unset ProgramFiles probes the bare suffix first",
       {{"LocalAppData", "C:\\L"}},
       {chrome, "C:\\L" + chrome},
       chrome},
  };
  for (const Case& c : cases) {
    std::vector<std::string> probed;
    // An unset variable reads as an empty string, not as an error.
    auto getenv = [&](const std::string& name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    // Records the path before answering, so misses are counted too.
    auto exists = [&](const std::string& path) {
      probed.push_back(path);
      return c.files.count(path) > 0;
    };
    EXPECT_EQ(locateChrome(getenv, exists), c.expected) << c.what;
    // Only a search that finds nothing has to go through every place; a hit may end it sooner, so
    // the count is checked here alone. A place skipped or probed twice would change the five.
    if (c.expected.empty()) {
      EXPECT_EQ(probed.size(), 5u) << c.what;
    }
  }
}

}  // namespace
}  // namespace velmora
