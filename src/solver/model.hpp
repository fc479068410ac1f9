// The solver's own model of a request: concrete classes weighted in
// half-hours, one limit record per teacher, and the state that one search
// changes in place. Built once per solve by prepareState; the search
// (backtrack), the acceptance test (validate, getSignature) and the solution
// records (addSolution) are methods of SolverState.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "records.hpp"

namespace velmora {

// A weight: a count of half-hours.
using Poids = int64_t;

// Index of a level in SolverState::levels. Only levels that have at least one
// class get an id; ids follow the byte order of the level names.
using LevelId = std::size_t;

// One level that has classes, as the search sees it.
struct Level {
  std::string name;       // the structure key, unchanged
  bool quinzaine = false;  // the structure's flag: whole-class lines mention the AB hour
  int rank = 0;            // display rank: 6e 0, 5e 1, 4e 2, 3e 3, any other name 0
};

// One concrete class to place. All classes of a level are alike.
struct Class {
  std::string Niveau;  // level name
  int64_t Poids = 0;   // weekly weight in half-hours
  LevelId level = 0;   // Niveau's id in SolverState::levels
};

// The search's view of one teacher.
struct Teacher {
  std::string Name;                // exactly as received
  Poids MinPoids = 0;              // 2 × base, saturated
  Poids MaxPoids = 0;              // 2 × (base + hsa_max), saturated
  int64_t MaxNiv = 3;              // most distinct levels held
  int64_t MaxClassesPerLvl = 999;  // most placements (whole or share) of one level
  std::set<std::string> Requis;    // levels the teacher must hold something of
  std::set<std::string> Evite;     // levels the teacher must hold nothing of

  // Requis and Evite resolved against SolverState::levels once, so that the
  // search and the acceptance test read flags instead of looking up names.
  std::vector<LevelId> requisLevels;  // required levels that have classes
  bool requisWithoutClasses = false;  // a required level has no class: never satisfied
  std::vector<char> evites;           // per level id: 1 when the level is avoided
};

// The placement of one class; all zero while the class is not placed.
struct ClassAssignment {
  bool Shared = false;  // false: whole with T1; true: split between T1 and T2
  int64_t T1 = 0;       // teacher holding the whole class, or taking the first share
  Poids P1 = 0;         // whole weight, or the first share (weight / 2, truncated)
  int64_t T2 = 0;       // second teacher of a split; 0 for a whole placement
  Poids P2 = 0;         // second share (weight − P1); 0 for a whole placement
};

// Everything one search works on.
//
// Invariants, whenever the search is between two steps with classes 0..k−1
// placed and classes k.. not placed:
//  1. teacherPoids[t] is the sum of P1 over the placed classes whose T1 is t,
//     plus P2 over the placed split classes whose T2 is t.
//  2. teacherLevelCount[t * levels.size() + l] is the number of placed classes
//     of level l that have t as T1, or as T2 of a split; teacherLevelsHeld[t]
//     is the number of levels l whose count for t is above zero.
//  3. currentShared is the number of placed classes whose Shared is true.
//  4. assignments[j] is all zero for every j ≥ k.
// Every change made for a placement is undone, in reverse order, before the
// next option is tried, so these fields are back at their starting values when
// the search ends; only solutions, seenSignatures, tooMany and backtrackCalls
// carry results.
struct SolverState {
  // Fixed once prepared.
  std::vector<Class> classes;     // heaviest first; a level's classes are contiguous
  std::vector<Teacher> teachers;  // request order; a teacher is its index here
  int64_t maxShared = 0;          // most split classes in one allocation
  std::vector<Level> levels;      // levels that have classes, in byte order of name
  std::vector<std::size_t> signatureOrder;  // teacher indices by name bytes, stable
  std::vector<std::size_t> signatureRank;   // per teacher: its place in signatureOrder
  std::vector<LevelId> displayOrder;        // level ids by rank, then name bytes

  // The allocation under construction.
  std::vector<ClassAssignment> assignments;  // same index as classes
  std::vector<Poids> teacherPoids;           // per teacher: weight held
  std::vector<int64_t> teacherLevelCount;    // [teacher * levels.size() + level]
  std::vector<int64_t> teacherLevelsHeld;    // per teacher: levels with a count above 0
  int64_t currentShared = 0;                 // classes currently split

  // Results.
  std::vector<Solution> solutions;                  // in order of acceptance, at most 50
  std::unordered_set<std::string> seenSignatures;   // signatures accepted so far
  bool tooMany = false;                             // a 51st distinct allocation was met
  int64_t backtrackCalls = 0;                       // search nodes visited, for measurement

  // Early ends besides tooMany, for callers that need less than the whole
  // answer. Either one sets `halted`, and the search unwinds as on tooMany.
  const std::atomic<bool>* stopRequest = nullptr;  // raised by another thread: nobody waits
  bool firstAcceptableOnly = false;  // end once one allocation is accepted and stored
  bool stopped = false;              // stopRequest was seen raised: the answer is incomplete
  bool halted = false;

  // True when the search must unwind. Called once per node; reads stopRequest
  // only every kStopCheckNodes calls, so the check costs nothing measurable.
  bool mustUnwind() {
    if (tooMany || halted) return true;
    if (stopRequest != nullptr && --stopCountdown <= 0) {
      stopCountdown = kStopCheckNodes;
      if (stopRequest->load(std::memory_order_relaxed)) stopped = halted = true;
    }
    return halted;
  }
  static constexpr int64_t kStopCheckNodes = 4096;
  int64_t stopCountdown = kStopCheckNodes;

  int64_t levelCount(std::size_t teacher, LevelId level) const {
    return teacherLevelCount[teacher * levels.size() + level];
  }

  // Depth-first enumeration of the placements of classes classIdx.. (search.cpp).
  void backtrack(int64_t classIdx);
  // Acceptance of a complete allocation: minimum loads, required levels, then
  // novelty of its signature, which is recorded when accepted (signature.cpp).
  bool validate();
  // The canonical text of the current allocation (signature.cpp).
  std::string getSignature() const;
  // Stores the current allocation as a Solution, or raises tooMany once 50 are
  // stored (solutions.cpp).
  void addSolution();
};

// Turns a request into a fresh state: classes weighted and ordered, teachers'
// limits with their defaults, everything else empty. Never fails. The caller
// keeps the request within requestSizeFault's limits (solve.hpp): the state
// holds one entry per class and one per (teacher, level).
SolverState prepareState(const InputData& input);

// Weight of one class of a level: 2 × heures_ce truncated toward zero, plus 1
// with quinzaine; saturated to the int64 range (NaN counts as 0).
Poids levelWeight(const LevelConfig& level);

// Display rank of a level name: 6e 0, 5e 1, 4e 2, 3e 3, anything else 0.
int levelRank(const std::string& name);

// Addition and doubling clamped to the int64 range. Request numbers are
// int64 and may be anything; clamping keeps their arithmetic defined.
int64_t saturatingAdd(int64_t a, int64_t b);
int64_t saturatingDouble(int64_t a);

}  // namespace velmora
