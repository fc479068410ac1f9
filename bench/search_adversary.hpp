// Random sweeps and a hill-climb against the search behind Solve, measured in
// CPU time of the solving thread (so that load on the machine does not count)
// and in nodes.
//
// VELMORA_BENCH_SWEEP=FAMILY:COUNT[:SEED[:CAP]] solves COUNT requests of one
// family (school_requests.hpp) and prints median, p99, p99.9, maximum, how
// many passed 1 s, the peak memory and the slowest requests in full.
//
// VELMORA_BENCH_CLIMB=FAMILY:SECONDS[:SEED[:CAP]] climbs for SECONDS: from
// the slowest of a few requests of the family, it changes one field at a time
// within the form's ranges and keeps the change when the solve gets no
// faster; after a run of changes that gain nothing it starts again from new
// requests. Every new best above 50 ms is printed as it is found.
//
// VELMORA_BENCH_REQUEST=FILE[:CAP] solves the request in FILE (a body as the
// page sends it) and prints its time, nodes and the search's counters.
//
// VELMORA_BENCH_NAMED=PART[:CAP] solves the named hard requests whose name
// holds PART and prints the same for each.
//
// CAP is the CPU seconds after which one solve is stopped (30 by default).
#pragma once

#include <string>

namespace velmora::instances {

int sweepRequests(const std::string& arguments);
int climbRequests(const std::string& arguments);
int solveOneRequest(const std::string& arguments);
int solveNamed(const std::string& arguments);

}  // namespace velmora::instances
