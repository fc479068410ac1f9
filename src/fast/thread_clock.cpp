#include "thread_clock.hpp"

#ifdef _WIN32
// Only GetThreadTimes is used here and nothing after the header, so its min
// and max macros can stay.
#include <windows.h>
#else
#include <time.h>
#endif

namespace velmora::fast_walk {

std::chrono::nanoseconds threadCpuTime() {
#ifdef _WIN32
  FILETIME creation, exit, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  // Both in units of 100 ns.
  auto units = [](const FILETIME& t) {
    return (static_cast<long long>(t.dwHighDateTime) << 32) | static_cast<long long>(t.dwLowDateTime);
  };
  return std::chrono::nanoseconds((units(kernel) + units(user)) * 100);
#else
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
#endif
}

}  // namespace velmora::fast_walk
