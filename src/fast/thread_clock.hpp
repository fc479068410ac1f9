// The CPU time the calling thread has used. The search's own proofs budget
// their work on it, so that a loaded machine, which slows the search and the
// proof alike, does not change what the proof gets done.
#pragma once

#include <chrono>

namespace velmora::fast_walk {

std::chrono::nanoseconds threadCpuTime();

}  // namespace velmora::fast_walk
