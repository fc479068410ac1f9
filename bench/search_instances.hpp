// Named requests chosen to be hard for the fast search behind Solve: few or
// no allocations, near-feasible and exact loads, required and avoided levels,
// five to seven teachers, splits. They join the instances of instances.hpp in
// the benchmark and in the test that compares Solve with the literal search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instances.hpp"
#include "records.hpp"

namespace velmora::instances {

namespace hard {

struct LevelSpec {
  const char* name;
  double hours;
  int64_t classes;
  bool quinzaine;
};

struct TeacherSpec {
  int64_t base;
  int64_t hsaMax;
  int64_t maxNiv;
  int64_t maxPerLevel;
  std::vector<std::string> requis = {};
  std::vector<std::string> evite = {};
};

// Teachers are named "PROF 1", "PROF 2", … in order.
inline InputData build(const std::vector<LevelSpec>& levels, const std::vector<TeacherSpec>& teachers,
                       int64_t maxShared) {
  StructureMap structure;
  for (const LevelSpec& level : levels) {
    structure[level.name] = LevelConfig{level.hours, level.classes, level.quinzaine};
  }
  std::vector<TeacherConfig> configs;
  for (std::size_t i = 0; i < teachers.size(); ++i) {
    const TeacherSpec& t = teachers[i];
    configs.push_back(TeacherConfig{"PROF " + std::to_string(i + 1), t.base, t.hsaMax, t.maxNiv,
                                    t.maxPerLevel, t.requis, t.evite});
  }
  return InputData{structure, configs, 3, maxShared};
}

// The page's four levels, `perLevel` classes each: 6e 4.5 h with the
// fortnightly hour, 5e, 4e, 3e 3.5 h.
inline std::vector<LevelSpec> pageLevels(int64_t perLevel) {
  return {{"6e", 4.5, perLevel, true},
          {"5e", 3.5, perLevel, false},
          {"4e", 3.5, perLevel, false},
          {"3e", 3.5, perLevel, false}};
}

}  // namespace hard

// The literal search's pace was measured on a two-core machine: kQuick ends
// within ten seconds; kHours was still running after two and a half minutes.
inline std::vector<Instance> hardForFastSearch() {
  using hard::build;
  using hard::pageLevels;
  using hard::TeacherSpec;
  constexpr Pace kQuick = Pace::kQuick;
  constexpr Pace kHours = Pace::kHours;
  std::vector<Instance> named;

  // The page's default request (four teachers of 18 h, no allocation) with
  // more splits allowed.
  for (int64_t shared = 3; shared <= 5; ++shared) {
    named.push_back({"page default/shared " + std::to_string(shared),
                     build(pageLevels(4), std::vector<TeacherSpec>(4, {18, 2, 3, 4}), shared), kHours});
  }

  // Sixteen classes and few allocations: the literal search takes seconds.
  named.push_back({"16 classes/12 allocations",
                   build(pageLevels(4), {{14, 2, 2, 3}, {14, 2, 2, 3}, {13, 2, 2, 3}, {13, 2, 2, 3}}, 2),
                   kQuick});  // 3.2 s
  named.push_back({"16 classes/15 allocations",
                   build(pageLevels(4), {{17, 2, 2, 2}, {16, 2, 2, 2}, {13, 2, 2, 2}, {13, 2, 2, 2}}, 2),
                   kQuick});  // 1.1 s
  named.push_back({"16 classes/36 allocations",
                   build(pageLevels(4), {{16, 1, 2, 3}, {16, 1, 2, 3}, {16, 1, 2, 3}, {14, 1, 2, 3}}, 2),
                   kQuick});  // 5.7 s
  named.push_back({"16 classes/45 allocations/shared 1",
                   build(pageLevels(4), {{17, 2, 2, 3}, {17, 2, 2, 3}, {14, 2, 2, 3}, {13, 2, 2, 3}}, 1),
                   kQuick});  // 0.7 s

  // Six teachers, 20 to 24 classes, two splits, tight limits.
  named.push_back({"six teachers 20 classes/required levels/shared 2",
                   build({{"6e", 4.5, 5, false}, {"5e", 3.5, 5, true}, {"4e", 3.5, 5, false}, {"3e", 5, 5, false}},
                         {{15, 0, 2, 3, {"5e"}}, {14, 0, 2, 3}, {12, 0, 2, 3}, {14, 0, 2, 3}, {14, 0, 2, 3}, {16, 0, 2, 3}},
                         2), kHours});
  named.push_back({"six teachers 20 classes/avoided levels/shared 2",
                   build({{"6e", 4.5, 5, false}, {"5e", 3, 5, false}, {"4e", 3.5, 5, false}, {"3e", 3.5, 5, false}},
                         {{12, 1, 2, 3, {}, {"5e"}}, {11, 1, 2, 3}, {12, 1, 2, 3, {"3e"}}, {13, 1, 2, 3, {}, {"5e"}},
                          {12, 1, 2, 3}, {12, 1, 2, 3}},
                         2), kHours});
  named.push_back({"six teachers 24 classes/two per level/shared 2",
                   build(pageLevels(6), {{16, 1, 3, 2}, {15, 1, 3, 2}, {16, 1, 3, 2}, {15, 1, 3, 2}, {15, 1, 3, 2},
                                         {15, 1, 3, 2, {"4e"}}},
                         2), kHours});

  // The hardest region known: six and seven teachers, 23 to 29 classes, four
  // splits, two or three classes a level, little or no overtime.
  named.push_back({"six teachers 27 classes/avoided levels/shared 4",
                   build({{"6e", 3, 7, true}, {"5e", 3.5, 7, false}, {"4e", 3.5, 7, false}, {"3e", 3.5, 6, false}},
                         {{15, 1, 3, 2}, {15, 1, 3, 2}, {15, 1, 3, 2, {}, {"5e"}}, {16, 1, 3, 2, {}, {"4e"}},
                          {14, 1, 3, 2}, {14, 1, 3, 2}},
                         4), kHours});
  named.push_back({"seven teachers 23 classes/required level/shared 4",
                   build({{"6e", 4.5, 6, true}, {"5e", 3.5, 6, false}, {"4e", 3.5, 6, false}, {"3e", 3.5, 5, false}},
                         {{12, 1, 2, 3}, {12, 1, 2, 3, {}, {"5e"}}, {12, 1, 2, 3, {"4e"}}, {12, 1, 2, 3},
                          {14, 1, 2, 3}, {10, 1, 2, 3}, {12, 1, 2, 3}},
                         4), kHours});
  named.push_back({"seven teachers 27 classes/exact loads/shared 4",
                   build({{"6e", 4.5, 7, true}, {"5e", 3.5, 7, false}, {"4e", 3.5, 7, false}, {"3e", 3.5, 6, false}},
                         {{15, 0, 2, 3}, {16, 0, 2, 3}, {15, 0, 2, 3}, {15, 0, 2, 3}, {14, 0, 2, 3},
                          {15, 0, 2, 3, {}, {"5e"}}, {15, 0, 2, 3}},
                         4), kHours});
  named.push_back({"seven teachers 29 classes/none/shared 4",
                   build({{"6e", 4.5, 8, true}, {"5e", 3.5, 7, false}, {"4e", 3, 7, true}, {"3e", 3.5, 7, false}},
                         {{16, 1, 3, 2}, {16, 1, 3, 2}, {16, 1, 3, 2}, {16, 1, 3, 2}, {16, 1, 3, 2, {}, {"6e"}},
                          {16, 1, 3, 2}, {16, 1, 3, 2, {}, {"6e"}}},
                         4), kHours});
  named.push_back({"seven teachers 27 classes/shared 4",
                   build({{"6e", 4.5, 7, true}, {"5e", 3.5, 7, true}, {"4e", 3.5, 7, true}, {"3e", 3.5, 6, false}},
                         {{16, 1, 3, 3}, {16, 1, 3, 3}, {14, 1, 3, 3}, {18, 1, 3, 3}, {16, 1, 3, 3},
                          {16, 1, 3, 3, {}, {"6e"}}, {16, 1, 3, 3}},
                         4), kHours});
  // Looser limits (more overtime, more classes a level) leave more allocations
  // alive deep into the search. The last one took 1.5 s and 5.5 million nodes,
  // nearly all below five 5e boundaries where every level could be shared out
  // and every teacher reach its window, but not all at once; the joint deal
  // cut (src/fast/joint_pieces.hpp) brought it to 12,000 nodes.
  named.push_back({"seven teachers 27 classes/overtime 2 h/shared 4",
                   build({{"6e", 4.5, 7, true}, {"5e", 3.5, 7, false}, {"4e", 3.5, 7, false}, {"3e", 3.5, 6, false}},
                         {{14, 2, 4, 5}, {15, 2, 4, 5}, {13, 2, 4, 5, {"3e"}}, {13, 2, 4, 5}, {13, 2, 4, 5},
                          {12, 2, 4, 5}, {13, 2, 4, 5}},
                         4), kHours});
  named.push_back({"seven teachers 30 classes/overtime 3 h/shared 3",
                   build({{"6e", 3, 8, true}, {"5e", 3.5, 8, false}, {"4e", 3.5, 7, false}, {"3e", 3.5, 7, true}},
                         {{16, 3, 3, 3}, {20, 3, 3, 3, {}, {"3e"}}, {16, 3, 3, 3, {"5e"}}, {15, 3, 3, 3, {"6e"}},
                          {15, 3, 3, 3}, {13, 3, 3, 3, {"4e"}}, {13, 3, 3, 3}},
                         3), kHours});

  // Negative hours (a stray minus sign): the literal search ran for over three
  // minutes on the first and 20 s on the second without an allocation.
  auto negativeFifth = [](double hours) {
    std::vector<hard::LevelSpec> levels = pageLevels(4);
    levels[1].hours = hours;
    return levels;
  };
  named.push_back({"page default/5e -1.25 h",
                   build(negativeFifth(-1.25), std::vector<TeacherSpec>(4, {18, 2, 3, 4}), 0), kHours});
  named.push_back({"page default/5e -3.5 h",
                   build(negativeFifth(-3.5), std::vector<TeacherSpec>(4, {18, 2, 3, 4}), 0),
                   Pace::kMinutes});
  // With allocations: bases low enough for the 5e classes to take hours off.
  named.push_back({"page base 10/5e -1.25 h/shared 2",
                   build(negativeFifth(-1.25), std::vector<TeacherSpec>(4, {10, 3, 3, 4}), 2), kHours});
  // A teacher whose maximum is below 0 (base −2 h) takes only pieces of the
  // negative level, its first one at or below −4 half-hours.
  named.push_back({"six teachers/3e -2.5 h/negative maximum/shared 3",
                   build({{"6e", 4.5, 5, true}, {"5e", 3.5, 5, false}, {"4e", 3.5, 5, false}, {"3e", -2.5, 3, true}},
                         {{10, 3, 3, 4}, {10, 3, 3, 4}, {10, 3, 3, 4}, {10, 3, 3, 4}, {-2, 0, 1, 3}, {10, 3, 3, 4}},
                         3), kHours});

  // The slowest of 3,000 random page-shaped requests (bench/page_requests.hpp,
  // seed 7) before the level-takes, narrowed-window and in-block piece-count
  // cuts, which brought each under half a second.
  named.push_back({"random seed 7/ten teachers 25 classes/none/shared 5",
                   build({{"3e", 5, 7, false}, {"4e", 4.5, 5, false}, {"5e", 3, 5, false}, {"6e", 5, 8, false}},
                         {{12, 8, 4, 4}, {10, 4, 3, 3, {}, {"5e"}}, {8, 2, 2, 5}, {11, 6, 3, 2},
                          {12, 0, 1, 5, {}, {"4e"}}, {9, 2, 4, 5, {}, {"4e", "3e"}}, {7, 0, 3, 4},
                          {7, 8, 2, 3, {}, {"6e"}}, {7, 1, 3, 3, {"6e"}}, {12, 2, 1, 5, {"5e"}}},
                         5), kHours});
  named.push_back({"random seed 7/ten teachers 35 classes/shared 3",
                   build({{"3e", 3.5, 6, false}, {"4e", 3.5, 10, false}, {"5e", 4.5, 9, true}, {"6e", 2.5, 10, false}},
                         {{6, 0, 4, 3}, {10, 6, 3, 2}, {10, 8, 2, 2}, {9, 0, 2, 3}, {10, 0, 3, 3, {"4e"}},
                          {21, 0, 4, 2}, {10, 2, 3, 4}, {11, 1, 1, 8, {}, {"6e"}}, {13, 2, 1, 5}, {9, 2, 1, 3}},
                         3), kHours});
  named.push_back({"random seed 7/nine teachers 13 classes/none/shared 5",
                   build({{"3e", 4, 1, true}, {"4e", 4, 4, true}, {"5e", 2, 4, false}, {"6e", 3.5, 4, true}},
                         {{5, 9, 2, 5}, {6, 1, 4, 4, {"5e"}}, {5, 0, 2, 1}, {7, 3, 3, 3}, {4, 6, 4, 4, {"3e"}},
                          {1, 3, 3, 4, {"3e"}}, {4, 3, 4, 2}, {8, 3, 3, 2, {"3e"}}, {1, 1, 4, 5}},
                         5), kHours});
  named.push_back({"random seed 7/eight teachers 25 classes/shared 4",
                   build({{"3e", 3.5, 8, true}, {"4e", 3.5, 9, true}, {"5e", 3.5, 3, false}, {"6e", 2.5, 5, false}},
                         {{12, 7, 2, 8}, {7, 0, 2, 9}, {9, 2, 4, 2}, {17, 0, 2, 8, {}, {"6e"}},
                          {11, 1, 4, 3, {}, {"5e", "3e"}}, {10, 2, 4, 3, {"6e"}}, {15, 2, 4, 5}, {10, 2, 3, 8, {"5e"}}},
                         4), kHours});
  // The slowest of 1,500 random page-shaped requests of seed 11: 50
  // allocations and a 51st, but before them one subtree of 194 million nodes
  // (39 s) holding nothing acceptable, most of them inside the 4e block (nine
  // classes, ten teachers, five splits). The joint deal cut proves the 6e
  // boundaries below it dead: 4,200 nodes.
  named.push_back({"random seed 11/ten teachers 23 classes/shared 5",
                   build({{"3e", 3.5, 5, false}, {"4e", 3.5, 9, true}, {"5e", 4.5, 3, false}, {"6e", 3.5, 6, true}},
                         {{17, 1, 2, 3}, {5, 0, 1, 2}, {9, 0, 4, 4}, {8, 3, 3, 5}, {5, 3, 3, 4, {}, {"6e"}},
                          {8, 2, 4, 5, {}, {"3e"}}, {9, 2, 3, 5}, {9, 3, 1, 3, {}, {"3e"}},
                          {7, 2, 2, 2, {"6e"}, {"3e"}}, {7, 0, 2, 3}},
                         5), kHours});
  // The slowest of 3,000 random page-shaped requests of seeds 5, 13, 37 and
  // 41. Those of seeds 5, 13 and 41 spent nearly all their time in joint
  // deal walks that found no deal: seed 41's took 14 s, 196,000 nodes and
  // 443 million walk steps; walking the teachers with the fewest deals of
  // their own first brought it to 0.4 s and 7 million steps, and seed 13's
  // to one node. Seed 5's (0.6 s, 2,900 walks of 8,000 steps, every one a
  // cut) is still spent in the walks; seed 37's (0.25 s) in 700,000 nodes
  // that the joint deal is rarely asked about.
  named.push_back({"random seed 41/nine teachers 34 classes/shared 4",
                   build({{"3e", 4.5, 9, true}, {"4e", 4.5, 9, false}, {"5e", 4.5, 6, true}, {"6e", 2.5, 10, false}},
                         {{13, 3, 2, 5, {}, {"6e", "5e"}}, {16, 2, 3, 8}, {15, 2, 2, 7}, {15, 1, 4, 6},
                          {13, 3, 3, 2, {}, {"3e"}}, {16, 3, 1, 7}, {15, 2, 3, 2}, {11, 1, 4, 3},
                          {11, 0, 2, 3, {}, {"6e"}}},
                         4), kHours});
  named.push_back({"random seed 5/eight teachers 27 classes/none/shared 4",
                   build({{"3e", 4.5, 6, true}, {"4e", 0.5, 7, false}, {"5e", 4.5, 5, true}, {"6e", 5, 9, false}},
                         {{9, 3, 4, 6, {"6e"}}, {13, 1, 4, 5}, {10, 3, 3, 5}, {11, 1, 2, 4}, {13, 2, 3, 5},
                          {12, 3, 4, 3}, {10, 1, 4, 5}, {12, 2, 1, 4}},
                         4), kHours});
  named.push_back({"random seed 13/ten teachers 29 classes/none/shared 4",
                   build({{"3e", 4, 4, false}, {"4e", 4, 7, false}, {"5e", 2.5, 8, true}, {"6e", 5, 10, true}},
                         {{8, 3, 2, 5, {}, {"4e"}}, {12, 1, 2, 3, {"3e"}, {"5e"}}, {12, 2, 4, 5},
                          {8, 3, 3, 4, {"4e"}}, {29, 1, 4, 5}, {9, 3, 3, 1}, {13, 3, 3, 8}, {8, 0, 4, 4},
                          {10, 3, 2, 6}, {13, 3, 1, 5, {"3e"}}},
                         4), kHours});
  named.push_back({"random seed 37/ten teachers 37 classes/shared 5",
                   build({{"3e", 5, 9, true}, {"4e", 0, 10, false}, {"5e", 4, 8, true}, {"6e", 4.5, 10, true}},
                         {{10, 7, 2, 10, {}, {"4e"}}, {13, 0, 1, 7}, {14, 0, 4, 2}, {13, 3, 1, 4},
                          {13, 1, 4, 3, {"3e"}}, {9, 2, 4, 3}, {9, 0, 4, 3}, {9, 1, 2, 6}, {13, 3, 3, 3},
                          {14, 2, 3, 2}},
                         5), kHours});

  // Real schools at their tightest (school_requests.hpp, family "school"):
  // the slowest three of 200 of seed 1, bases adding up to the class hours
  // less half an hour, the classes of 5e, 4e and 3e alike at 3.5 h. Their time
  // went into joint deal walks that tried every mix of the three alike levels
  // for every teacher (9.9 s and 371 million steps for the first); the walk
  // with alike levels pooled proves the same subtrees dead in a few hundred
  // steps each (0.16 s, 1.1 million steps).
  named.push_back({"real school seed 1/eight teachers 31 classes/shared 5",
                   build({{"3e", 3.5, 10, false}, {"4e", 3.5, 10, false}, {"5e", 3.5, 3, false}, {"6e", 4, 8, false}},
                         {{15, 2, 3, 4}, {18, 2, 4, 5}, {15, 3, 3, 6}, {15, 2, 2, 3, {}, {"3e"}},
                          {15, 3, 4, 3, {"5e"}}, {15, 4, 2, 5}, {15, 4, 3, 4, {"4e"}}, {4, 4, 2, 5}},
                         5), kHours});
  named.push_back({"real school seed 1/seven teachers 30 classes/shared 5",
                   build({{"3e", 3.5, 6, false}, {"4e", 3.5, 9, false}, {"5e", 3.5, 9, false}, {"6e", 4.5, 6, true}},
                         {{18, 4, 2, 5, {}, {"6e"}}, {18, 2, 2, 5, {"4e"}}, {18, 4, 3, 3, {"4e"}, {"3e"}},
                          {18, 4, 3, 6}, {18, 2, 4, 3}, {18, 3, 3, 5, {"3e"}}, {5, 4, 4, 6}},
                         5), kHours});
  named.push_back({"real school seed 1/seven teachers 32 classes/shared 3",
                   build({{"3e", 3.5, 10, false}, {"4e", 3.5, 9, false}, {"5e", 3.5, 7, false}, {"6e", 4.5, 6, false}},
                         {{15, 4, 3, 4}, {18, 3, 4, 4, {"5e"}}, {18, 2, 3, 3}, {18, 3, 3, 5}, {18, 2, 4, 5},
                          {15, 3, 4, 5, {}, {"6e"}}, {15, 4, 3, 3}},
                         3), kHours});
  // Found by the hill-climb (family "school", seed 101, 30 minutes) against
  // the build before the pooled walk: five teachers with wide windows and
  // required levels, where pooling the alike levels proves nothing and the
  // level-by-level walks take a million steps each. The level takes run
  // inside the blocks whose next boundary nearly always fails them, and the
  // walks that keep giving up stop early: 5.6 s and 452,000 nodes before,
  // 0.4 s and 88,000 nodes after.
  named.push_back({"climb school 101/five teachers 25 classes/shared 5",
                   build({{"3e", 3.5, 4, false}, {"4e", 3.5, 9, false}, {"5e", 3.5, 7, false}, {"6e", 4.5, 5, false}},
                         {{17, 4, 4, 7}, {9, 7, 4, 6, {"5e", "3e"}}, {16, 7, 4, 3},
                          {15, 6, 4, 5, {"6e", "5e"}, {"4e"}}, {29, 4, 2, 6, {"3e", "5e"}}},
                         5), kHours});
  // Found by the hill-climb (family "school", seed 202, 30 minutes) against
  // the pooled walk: no allocation, 4.9 million nodes and 14 s, about as long
  // as before it. Three teachers avoid 3e and 5e, one takes only those two,
  // and the joint deal at the root would prove it empty, but (on a smaller
  // find of the same shape) only after 19 million steps, 118 million with its
  // table of failed counts full: far past its budget. With the level takes
  // inside blocks and early stops for walks that keep giving up: 17 s and 4.9
  // million nodes before, 4.4 s and 511,000 after. The counting model, asked
  // after 0.2 s of search, proves it empty in about 0.1 s: 4.2 s and 511,000
  // nodes before it, 0.3 s and 7,000 nodes after.
  named.push_back({"climb school 202/six teachers 30 classes/none/shared 5",
                   build({{"3e", 3, 10, true}, {"4e", 3.5, 6, false},
                          {"5e", 3.5, 5, true}, {"6e", 4.5, 9, false}},
                         {{18, 2, 4, 7}, {20, 1, 4, 6, {"4e"}, {"3e", "5e"}}, {20, 6, 4, 7, {"4e"}, {"3e", "5e"}},
                          {17, 7, 3, 7, {}, {"3e", "5e"}}, {15, 4, 3, 9}, {11, 4, 2, 2, {}, {"6e", "4e"}}},
                         5), kHours});
  // Found by the hill-climb (family "team", seed 303, 25 minutes) against
  // the final build: 16 allocations and over 34 million nodes in 20 s, where
  // the joint deal is rarely asked (131 walks): the time is the search's own.
  // Nearly all of it was the eight classes of 5e dealt in every mix, each
  // proven dead only at the 4e boundary by the level takes; run inside the
  // 5e block, they cut the mixes early: 40 million nodes and 29 s before,
  // 222,000 nodes and 0.9 s after.
  named.push_back({"climb team 303/eight teachers 27 classes/shared 5",
                   build({{"3e", 3.5, 4, false}, {"4e", 3.5, 10, false},
                          {"5e", 3.5, 8, false}, {"6e", 4.5, 5, false}},
                         {{10, 2, 3, 5, {"6e"}, {"4e"}}, {13, 4, 3, 5, {"3e"}}, {9, 8, 3, 6, {}, {"3e"}},
                          {13, 1, 3, 4, {"5e"}, {"4e"}}, {11, 2, 4, 3, {}, {"3e"}}, {13, 1, 3, 2},
                          {11, 1, 2, 5, {"3e", "6e"}}, {11, 3, 4, 4, {}, {"4e"}}},
                         5), kHours});
  // Found by a random sweep (family "school", seed 901, 7,500 requests): no
  // allocation, eight teachers of 15 h and one of 6 h, every 3.5 h class
  // alike. The pooled joint deal cuts nearly every boundary, but one at a
  // time (5,490 walks, 42 million steps), and neither it at the root nor the
  // counting model within its budget proves the whole request empty: 1.6 s
  // and 57,000 nodes before the counting model, the same nodes after, plus
  // the proofs' asks (a quarter of the time used, each) spent in vain.
  named.push_back({"sweep school 901/eight teachers 29 classes/none/shared 5",
                   build({{"3e", 3.5, 10, false}, {"4e", 3.5, 4, false}, {"5e", 3.5, 8, false}, {"6e", 4.5, 7, true}},
                         {{15, 2, 4, 4}, {15, 4, 4, 4}, {15, 2, 2, 4}, {15, 2, 3, 4, {"4e"}}, {15, 3, 4, 3},
                          {15, 4, 4, 4, {"3e"}}, {15, 4, 4, 5}, {6, 2, 4, 5, {"5e", "4e", "3e"}}},
                         5), kHours});
  // Found by a random sweep (family "team", seed 902, 7,500 requests): no
  // allocation, nine teachers with an hour or two of overtime. 1.3 million
  // nodes and 66,669 pooled joint deal walks, each a cut: 5.0 s before the
  // counting model, the same nodes after (it gives up within its budget).
  named.push_back({"sweep team 902/nine teachers 26 classes/none/shared 5",
                   build({{"3e", 3.5, 4, false}, {"4e", 3.5, 10, true}, {"5e", 4, 5, false}, {"6e", 4.5, 7, false}},
                         {{12, 1, 2, 4}, {10, 1, 3, 4, {"6e"}}, {12, 1, 3, 2}, {10, 3, 2, 4, {}, {"4e"}},
                          {11, 2, 3, 3}, {10, 2, 3, 3, {"3e"}, {"5e", "4e"}}, {8, 1, 3, 2, {}, {"5e"}},
                          {8, 3, 3, 2, {"5e"}, {"3e"}}, {12, 1, 2, 4}},
                         5), kHours});
  // Found by the hill-climb (family "school", seed 907, 6 minutes) against
  // the counting model's whole-request proof: 50 allocations and too many,
  // but 3.9 million nodes and 22 s first, in subtrees without any that the
  // per-teacher bounds do not cut and where the joint deal gives up (20 of
  // 102 walks) and then runs rarely. Since the counting model is asked below
  // level boundaries: about 650 subtrees of the 6e boundary proven empty on
  // entry, 3 ms each, 2-3 s in all.
  named.push_back({"climb school 907/seven teachers 30 classes/shared 5",
                   build({{"3e", 3.5, 7, false}, {"4e", 3, 7, true}, {"5e", 3.5, 6, false}, {"6e", 4.5, 10, false}},
                         {{15, 5, 3, 3, {}, {"3e"}}, {18, 5, 4, 9}, {18, 3, 4, 6, {"5e", "4e"}, {"3e"}},
                          {17, 4, 4, 3, {}, {"3e"}}, {17, 4, 2, 8}, {17, 4, 4, 6, {}, {"3e"}},
                          {6, 2, 2, 5, {}, {"5e", "3e"}}},
                         5), kHours});
  // Found by the hill-climb (family "school", seed 909, 30 minutes) against
  // the whole-request proofs: eight teachers with required levels and a 3e
  // of 4.5 h, no allocation met in the first 5.7 million nodes (30 s); 50
  // and too many after 7.5 million. Every joint deal walk gives up (11 of 11 before, and the one from
  // the start after), and the counting model runs out of its budget for the
  // whole request; 38 s. Below the 3e boundary it proves each of the twenty
  // dead subtrees (68,000 to 2.6 million nodes) empty in 10-250 ms: 2-4 s.
  named.push_back({"climb school 909/eight teachers 31 classes/shared 4",
                   build({{"3e", 4.5, 7, false}, {"4e", 3.5, 10, false}, {"5e", 3.5, 8, false}, {"6e", 4.5, 6, false}},
                         {{15, 10, 4, 8, {"5e"}, {"6e", "4e"}}, {15, 7, 3, 2, {"3e"}}, {14, 7, 2, 7, {"5e", "3e"}},
                          {18, 5, 4, 6, {"5e", "6e"}}, {14, 4, 4, 7, {"3e"}}, {15, 2, 2, 7, {}, {"4e"}},
                          {15, 2, 4, 7, {"6e"}, {"4e"}}, {6, 5, 4, 9}},
                         4), kHours});
  // Found by the hill-climb (family "school", seed 915, 20 minutes) against
  // the final build: 50 allocations and too many after 729,000 nodes and
  // 5.1 s, 29,447 joint deal walks nearly all cut by the pooled walk (73.5
  // million steps): many small proofs below one 3e boundary, whose subtree
  // the counting model proves empty in about 250 ms: 0.5-0.9 s since.
  named.push_back({"climb school 915/eight teachers 33 classes/shared 5",
                   build({{"3e", 3.5, 5, false}, {"4e", 3.5, 10, false}, {"5e", 3.5, 10, false}, {"6e", 4.5, 8, false}},
                         {{15, 3, 3, 6}, {15, 3, 4, 3, {}, {"4e"}}, {18, 4, 3, 4, {}, {"3e"}}, {17, 4, 4, 6, {}, {"6e"}},
                          {18, 0, 4, 5}, {15, 4, 3, 6, {}, {"6e"}}, {15, 3, 3, 5, {"4e"}, {"6e"}}, {10, 2, 4, 5}},
                         5), kHours});
  // Found by the hill-climb (family "team", seed 916, 20 minutes) against
  // the final build: no allocation met in 7.2 million nodes and 30 s; the
  // joint deal from the start and the counting model both run out of their
  // budgets at every ask, and 92 walks give up. Alone it ends after 7.3
  // million nodes and 31-36 s: every deal of the 6e classes is proven dead
  // at the 4e boundary, each quickly, and the counting model needs more than
  // 4 s to prove the whole request empty. The slowest request known.
  named.push_back({"climb team 916/seven teachers 31 classes/shared 5",
                   build({{"3e", 3.5, 7, false}, {"4e", 4.5, 8, false}, {"5e", 3.5, 10, true}, {"6e", 4.5, 6, false}},
                         {{14, 6, 3, 2, {"4e", "3e"}, {"5e"}}, {17, 2, 3, 6, {"6e"}}, {20, 3, 4, 2},
                          {15, 8, 3, 2, {"5e", "3e"}, {"4e"}}, {9, 3, 3, 10, {"5e"}}, {16, 7, 2, 10, {"6e", "3e"}},
                          {17, 9, 2, 3, {}, {"4e"}}},
                         5), kHours});
  // Found by the hill-climb (family "school", seed 925, 30 minutes, on the
  // build that asked the counting model below level boundaries only): 50
  // allocations and too many after 5.8 million nodes and 24 s, nearly all in
  // the mixes of the 5e classes below a 6e deal that does hold allocations,
  // each mix dead at the 4e boundary. The counting model asked below the
  // nodes inside the 5e level proves many of them empty: 4.6 s, 2.2 million
  // nodes; 64 of its 106 asks run out of time. Left for the next proofs.
  named.push_back({"climb school 925/eight teachers 34 classes/shared 5",
                   build({{"3e", 3.5, 9, false}, {"4e", 3.5, 9, false}, {"5e", 3.5, 9, false}, {"6e", 4.5, 7, false}},
                         {{15, 2, 4, 8, {"6e"}, {"3e"}}, {17, 9, 4, 4, {"6e", "5e"}}, {18, 9, 4, 3, {}, {"6e"}},
                          {13, 5, 3, 5, {"5e"}, {"3e"}}, {13, 6, 3, 3, {"4e"}}, {18, 2, 3, 5, {"6e", "5e"}, {"3e"}},
                          {19, 2, 3, 7, {"5e"}, {"3e"}}, {6, 1, 4, 3, {"4e", "5e"}}},
                         5), kHours});
  // The slowest of 7,500 real schools of seed 921: 0.5-1 s before and
  // after the counting model below nodes (1 s within a sweep), 27,807 nodes,
  // three quarters of the time in 2,359 joint deal walks nearly all cut by
  // the pooled walk (many small proofs, none of them large).
  named.push_back({"sweep school 921/eight teachers 32 classes/shared 5",
                   build({{"3e", 3.5, 3, false}, {"4e", 3.5, 10, false}, {"5e", 3.5, 10, false}, {"6e", 4, 9, false}},
                         {{15, 2, 2, 6}, {15, 2, 2, 5, {}, {"4e"}}, {15, 2, 2, 6}, {15, 3, 3, 4, {"4e"}},
                          {15, 3, 3, 6, {}, {"3e"}}, {15, 3, 3, 3, {}, {"4e"}}, {18, 3, 4, 5}, {8, 4, 4, 5}},
                         5), kHours});
  // Found by the hill-climb (family "school", seed 926, 30 minutes): seven
  // teachers, every level 3.5 h, 50 allocations and too many after 2.9
  // million nodes and 10-16 s: nearly every mix of the first level reached
  // the next level's boundary, dead there by the level takes or the joint
  // deal. With the level takes inside the first level: 0.83 million nodes,
  // about 6 s, most of it in 26 k joint deal walks at those boundaries
  // (130 million steps, 630 of the walks out of steps). Left for the next cuts.
  named.push_back({"climb school 926/seven teachers 32 classes/shared 5",
                   build({{"3e", 3.5, 10, false}, {"4e", 3.5, 7, false}, {"5e", 3.5, 7, false}, {"6e", 3.5, 8, false}},
                         {{18, 9, 2, 5, {"4e"}}, {18, 2, 3, 3}, {1, 3, 3, 8, {}, {"6e"}}, {16, 6, 3, 6, {}, {"5e", "3e"}},
                          {21, 5, 3, 5, {}, {"5e"}}, {19, 2, 2, 4, {"4e"}}, {2, 2, 3, 3, {}, {"4e"}}},
                         5), kHours});
  // The slowest of 7,500 large teams of seed 972, after the counting model
  // learnt to weigh sets of levels: 1.9 s, 5.1 million nodes for 50
  // allocations and too many; its joint deals are nearly all cut by the
  // pooled walk and the counting model is asked once: the time was the walk
  // itself over every mix of the 3e classes, each killed only at the 4e
  // boundaries. The pooled walk now runs deep inside the 3e block too:
  // 0.17 s, 45 thousand nodes.
  named.push_back({"sweep team 972/eight teachers 31 classes/shared 4",
                   build({{"3e", 4, 10, false}, {"4e", 3.5, 7, true}, {"5e", 3.5, 4, false}, {"6e", 4.5, 10, false}},
                         {{15, 1, 3, 4, {"4e"}, {"5e", "3e"}}, {13, 3, 3, 2, {}, {"3e"}}, {12, 3, 3, 4, {}, {"3e"}},
                          {16, 1, 2, 3}, {16, 1, 2, 3}, {14, 1, 2, 4}, {12, 3, 3, 3, {}, {"3e"}}, {15, 2, 3, 3}},
                         4), kHours});
  // Found by the hill-climb (family "school", seed 1005, 30 minutes) on the
  // build whose joint deal keeps its answers over a search: no allocation;
  // 9.2 s, 184 k nodes there, 576 of its 11.7 k joint-deal walks out of
  // steps, the whole request proven empty by the counting model at its
  // second ask. The build before took 2.9 s, 9.7 k nodes: the proof came
  // sooner. Now about 0.3 s, 3.5 k nodes: the joint deal's bounds on sets of
  // levels cut its boundaries, and the counting model no longer gives up on
  // its teacher of 148 k choices.
  named.push_back({"climb school 1005/six teachers 28 classes/shared 5",
                   build({{"3e", 3.5, 9, true}, {"4e", 3.5, 10, false}, {"5e", 3.5, 3, false}, {"6e", 4.5, 6, false}},
                         {{15, 10, 4, 10, {"3e"}}, {18, 3, 3, 9, {"3e", "5e"}, {"4e"}}, {19, 5, 3, 8, {"3e"}, {"4e"}},
                          {18, 5, 2, 5, {}, {"3e"}}, {18, 5, 4, 7, {"6e"}, {"4e"}}, {16, 8, 4, 9, {"5e", "3e"}, {"4e"}}},
                         5), kHours});
  // The slowest of a sweep of 2,000 large teams (seed 1022): no allocation;
  // the per-node cuts alone run past 20 s, the proof of the whole request
  // ends it after 1.6-2.9 s (its joint deal with alike levels pooled alone
  // proves it in about 1 M steps, 35 ms, more than its first asks are given).
  named.push_back({"sweep team 1022/nine teachers 27 classes/shared 5",
                   build({{"3e", 3.5, 5, false}, {"4e", 4, 5, false}, {"5e", 3.5, 10, true}, {"6e", 4, 7, false}},
                         {{12, 1, 3, 4}, {11, 1, 2, 3}, {9, 2, 2, 3}, {8, 3, 3, 4}, {12, 1, 3, 2},
                          {10, 1, 2, 2, {"5e"}}, {12, 1, 2, 2}, {12, 1, 3, 3}, {11, 2, 3, 2}},
                         5), kHours});
  // Found by the hill-climb (family "school", seed 1031, 30 minutes) on the
  // build whose joint deal bounds every set of levels: no allocation; 27.6 s,
  // 4.46 M nodes there, 145 k joint-deal walks, the counting model's one ask
  // given up. Every level 3.5 h but 6e, teachers with required and avoided
  // levels; the counting model alone proves it empty in about 1.9 s.
  named.push_back({"climb school 1031/seven teachers 30 classes/shared 5",
                   build({{"3e", 3.5, 10, false}, {"4e", 3.5, 6, false}, {"5e", 3.5, 7, false}, {"6e", 4.5, 7, false}},
                         {{12, 7, 3, 6, {"4e", "6e"}, {"5e"}}, {17, 6, 4, 9, {"4e", "5e", "6e"}}, {18, 4, 4, 5, {}, {"3e"}},
                          {18, 8, 4, 2, {"3e", "4e"}}, {18, 6, 4, 9, {}, {"3e"}}, {18, 5, 3, 6, {"6e", "4e"}, {"5e", "3e"}},
                          {3, 3, 3, 9, {}, {"3e"}}},
                         5), kHours});
  // Found by the hill-climb (family "school", seed 1061, 30 minutes) on the
  // build whose level takes keep their rests by shape: 50 allocations and too
  // many; 15.9 s there, 4.76 M nodes, each mix of the 6e classes killed only at
  // the 4e boundary. 4e is open to three teachers of eight; the joint deal
  // walking those teachers first brings it to about 2.7 s, 2.1 M nodes.
  named.push_back({"climb school 1061/eight teachers 31 classes/shared 5",
                   build({{"3e", 3.5, 6, false}, {"4e", 3.5, 9, false}, {"5e", 3.5, 6, false}, {"6e", 4.5, 10, false}},
                         {{14, 2, 3, 6, {"6e"}, {"4e"}}, {16, 4, 4, 7, {"5e"}}, {15, 4, 4, 4, {"6e", "5e", "3e"}},
                          {15, 4, 4, 4, {}, {"4e"}}, {18, 2, 4, 3, {"5e", "6e"}, {"4e"}}, {15, 3, 3, 5, {}, {"4e"}},
                          {18, 3, 2, 6, {"3e", "6e"}}, {3, 2, 2, 9, {}, {"3e"}}},
                         5), kHours});
  // The slowest of 7,500 large teams of seed 1072: 50 allocations and too many;
  // about 1 s, 23 k nodes, 11.6 k joint deals nearly all cut by the pooled
  // walk (33 M steps).
  named.push_back({"sweep team 1072/nine teachers 25 classes/shared 4",
                   build({{"3e", 3.5, 10, true}, {"4e", 3.5, 4, false}, {"5e", 4, 5, false}, {"6e", 4.5, 6, false}},
                         {{9, 1, 2, 2}, {10, 2, 3, 4}, {11, 2, 3, 4, {"5e"}},
                          {10, 1, 2, 2}, {12, 3, 2, 3}, {9, 2, 2, 4},
                          {9, 2, 3, 3}, {8, 1, 2, 4, {"5e"}}, {12, 1, 3, 2, {"4e"}}},
                         4), kHours});
  // Found by the hill-climb (family "school", seed 1081, 30 minutes) on the
  // build whose joint deal walks the scarcest level first: 40 allocations, no
  // too many; 11.5 s there, 444 k nodes, 8.8 k joint-deal walks of which 1,028
  // ran out of steps, 59 of the counting model's asks given up. Rare
  // allocations: two teachers must hold 3e, 5e and 6e at once.
  named.push_back({"climb school 1081/six teachers 25 classes/shared 5",
                   build({{"3e", 3.5, 6, false}, {"4e", 3.5, 10, false}, {"5e", 4.5, 4, false}, {"6e", 4.5, 5, false}},
                         {{11, 10, 4, 8, {"5e", "6e", "3e"}}, {19, 8, 3, 8, {"3e", "5e"}, {"4e", "6e"}},
                          {14, 7, 3, 4, {"3e"}, {"4e"}}, {18, 4, 4, 3}, {18, 7, 4, 3, {"5e"}},
                          {8, 10, 4, 4, {"3e", "5e", "6e"}}},
                         5), kHours});
  // Found by the hill-climb (family "school", seed 1131, 30 minutes) on the
  // build whose level takes bound every set of the levels left: 50
  // allocations and too many; 1.13 s there under load (0.44-0.50 s alone),
  // 94 k nodes, 1.7 k joint deals nearly all cut by the pooled walk, the
  // counting model's asks below nodes mostly given up.
  named.push_back({"climb school 1131/seven teachers 32 classes/shared 5",
                   build({{"3e", 3.5, 8, false}, {"4e", 3.5, 5, false}, {"5e", 3.5, 10, false}, {"6e", 4.5, 9, false}},
                         {{18, 3, 3, 9, {"4e"}}, {15, 2, 4, 8, {"4e", "3e"}, {"5e"}}, {18, 3, 4, 6, {"4e"}},
                          {18, 1, 4, 10, {"3e"}}, {15, 5, 3, 7, {"4e"}, {"6e"}}, {18, 9, 4, 5}, {18, 3, 4, 10}},
                         5), kHours});
  // Found by the hill-climb (family "school", seed 1171, 30 minutes) on the
  // build whose joint deal keeps its required pieces as it walks; two shapes.
  // The first, its best after six minutes: 50 allocations and too many;
  // about 3.9 s, 564 k nodes, 45.6 k joint deals (half cut, by the pooled
  // walk); 3e is open to three teachers of eight.
  named.push_back({"climb school 1171a/eight teachers 32 classes/shared 5",
                   build({{"3e", 3.5, 8, true}, {"4e", 3.5, 9, false}, {"5e", 3.5, 5, true}, {"6e", 4.5, 10, false}},
                         {{15, 2, 3, 3}, {13, 0, 3, 6, {"4e"}}, {14, 4, 3, 7, {"6e"}, {"3e"}}, {15, 6, 3, 3, {"6e"}},
                          {17, 9, 3, 10, {"5e"}, {"3e", "4e"}}, {18, 6, 3, 8, {}, {"3e"}}, {18, 3, 3, 3, {"4e"}, {"3e"}},
                          {17, 5, 4, 6, {}, {"3e"}}},
                         5), kHours});
  // Its best at the end: 50 allocations and too many; about 6.3 s, 8.7 M
  // nodes, nearly all cut by the cheap tests one at a time, no dead state
  // met twice, the joint deal asked 20 times; eight teachers of 14-15 h and
  // one of 1 h.
  named.push_back({"climb school 1171/nine teachers 30 classes/shared 5",
                   build({{"3e", 3.5, 8, true}, {"4e", 3.5, 10, true}, {"5e", 3.5, 3, false}, {"6e", 4.5, 9, false}},
                         {{14, 4, 4, 5, {}, {"4e"}}, {15, 2, 4, 5, {}, {"3e"}}, {15, 2, 3, 3}, {15, 3, 3, 3},
                          {15, 2, 4, 3, {}, {"3e"}}, {15, 3, 2, 5, {}, {"4e"}}, {15, 3, 4, 3, {"6e", "3e"}, {"4e"}},
                          {15, 2, 4, 3}, {1, 2, 4, 3}},
                         5), kHours});
  // Found by a 15-minute hill-climb (family "school", seed 1271) on the build
  // whose pooled joint deal runs where it pays inside a level: 49
  // allocations, so the whole tree is walked; about 1.1 s, 5.2 M nodes, most
  // of them children inside 5e (nine classes of 3.5 h, 64 options each)
  // failing their reach test one by one; a teacher of 4 h bound to 5e.
  named.push_back({"climb school 1271/eight teachers 32 classes/shared 5",
                   build({{"3e", 3.5, 8, false}, {"4e", 3.5, 5, false}, {"5e", 3.5, 9, false}, {"6e", 4.5, 10, true}},
                         {{17, 3, 3, 5, {}, {"3e"}}, {16, 3, 3, 8, {"6e"}, {"4e"}}, {18, 10, 3, 4, {"4e"}},
                          {18, 9, 4, 10, {}, {"3e"}}, {18, 2, 2, 5, {}, {"3e"}}, {18, 10, 4, 5, {"4e"}, {"5e", "3e"}},
                          {18, 2, 2, 3}, {4, 3, 3, 6, {"5e"}}},
                         5), kHours});
  // Found by a 20-minute hill-climb (family "team", seed 1282) on the build
  // that remembers dead states inside levels: no allocation; about 1.1 s,
  // 1.6 k nodes, each boundary's joint deal some 13 k steps; the whole
  // request's joint deal proves it empty in 0.85 M steps (40 ms), but its
  // first ask, after 200 ms, had 25 ms, and the counting model gives up.
  named.push_back({"climb team 1282/nine teachers 25 classes/none/shared 5",
                   build({{"3e", 3.5, 5, false}, {"4e", 3.5, 7, true}, {"5e", 3.5, 6, true}, {"6e", 4, 7, false}},
                         {{11, 2, 2, 4, {"5e"}}, {11, 2, 4, 3}, {8, 3, 4, 9, {}, {"4e", "6e"}}, {8, 2, 2, 2},
                          {11, 2, 3, 3, {"5e"}}, {8, 1, 3, 4, {}, {"4e"}}, {9, 2, 4, 3}, {10, 1, 3, 9, {}, {"4e"}},
                          {9, 2, 3, 8, {}, {"4e"}}},
                         5), kHours});
  // The same climb's slowest: 50 allocations and too many; about 5.5 s, 1.7 M
  // nodes, nearly all of them mixes of 6e's nine classes dead at the 4e
  // boundary, 81 k joint deals (48 M steps); seven of nine teachers hold two
  // levels at most, six of them bound to one.
  named.push_back({"climb team 1282b/nine teachers 27 classes/shared 5",
                   build({{"3e", 3.5, 10, false}, {"4e", 4, 4, true}, {"5e", 3.5, 4, false}, {"6e", 4.5, 9, false}},
                         {{8, 3, 3, 5}, {10, 3, 2, 10, {"6e"}}, {11, 1, 2, 4, {"6e"}}, {9, 2, 4, 10, {"4e"}, {"3e"}},
                          {12, 3, 2, 2, {"5e"}}, {11, 2, 2, 6, {"5e"}, {"4e", "3e"}}, {8, 2, 3, 4, {"4e"}, {"3e"}},
                          {9, 2, 2, 2}, {12, 1, 2, 4, {"5e"}}},
                         5), kHours});
  // Found by a 20-minute hill-climb (family "school", seed 1281) on the same
  // build: 50 allocations and too many; 0.7 s alone (1.05 s under load),
  // 26 k nodes, 2 k joint deals level by level for 5.8 M steps.
  named.push_back({"climb school 1281/six teachers 30 classes/shared 5",
                   build({{"3e", 3.5, 5, false}, {"4e", 3.5, 8, false}, {"5e", 3.5, 7, false}, {"6e", 4.5, 10, false}},
                         {{19, 8, 3, 8}, {14, 3, 4, 3, {"6e", "3e"}}, {18, 4, 3, 7, {"3e"}}, {17, 8, 2, 4, {"3e"}},
                          {17, 3, 2, 4, {"3e"}}, {7, 5, 1, 6, {"3e"}, {"6e", "4e"}}},
                         5), kHours});
  // Found by the final 30-minute hill-climb (family "school", seed 1291) on
  // the build whose joint deal walks level by level inside levels: 24
  // allocations; 1.09 s under load, 0.69 s alone, 14 k nodes, 11 M joint
  // deal steps; 4e at 5.5 h.
  named.push_back({"climb school 1291/eight teachers 31 classes/shared 5",
                   build({{"3e", 3.5, 8, false}, {"4e", 5.5, 9, false}, {"5e", 3.5, 4, true}, {"6e", 4.5, 10, false}},
                         {{15, 2, 4, 10, {"6e", "4e"}, {"3e"}}, {18, 4, 3, 10, {}, {"3e", "4e"}},
                          {15, 2, 2, 4, {"6e", "5e"}, {"3e"}}, {18, 3, 3, 5, {"5e"}}, {15, 2, 3, 9, {"4e", "6e"}, {"3e"}},
                          {15, 4, 2, 8, {"5e"}}, {15, 6, 2, 4, {}, {"6e"}}, {5, 2, 3, 1, {"5e"}}},
                         5), kHours});
  // The same climb's slowest: 50 allocations and too many; 2.37 s, 5 k nodes,
  // 47 M joint deal steps, walks level by level at the first level's third
  // to fifth classes that cut nearly every node, each costlier than what it
  // saved; six teachers of two levels at most, one of 1 h.
  named.push_back({"climb school 1291b/six teachers 28 classes/shared 5",
                   build({{"3e", 3.5, 4, false}, {"4e", 3.5, 10, false}, {"5e", 3.5, 8, false}, {"6e", 4.5, 6, false}},
                         {{17, 7, 2, 8}, {18, 10, 2, 3}, {15, 9, 2, 6, {}, {"4e", "3e"}}, {18, 3, 2, 3, {"5e"}},
                          {17, 4, 3, 3, {}, {"3e"}}, {1, 2, 2, 6}},
                         5), kHours});
  // That climb's last find, of the same shape: 8 allocations; 4.5 s under
  // load, 1.9 s alone (as on the build before this session's work), 29 k
  // nodes, 21 M joint deal steps, 173 walks that gave up.
  named.push_back({"climb school 1291c/six teachers 28 classes/shared 5",
                   build({{"3e", 3.5, 4, false}, {"4e", 3.5, 10, false}, {"5e", 3.5, 8, false}, {"6e", 4.5, 6, false}},
                         {{17, 7, 2, 8, {"6e"}}, {20, 10, 2, 3}, {15, 10, 2, 9, {}, {"4e", "3e"}}, {18, 3, 2, 3, {"5e"}},
                          {17, 3, 3, 3, {"4e", "6e"}, {"3e"}}, {1, 2, 2, 7}},
                         5), kHours});
  // Found by a 30-minute hill-climb (family "team", seed 1532) on the build
  // whose walks inside a level are judged on probes: 50 allocations and too
  // many; 2.4 s under load, 1.5 s alone (1.9 s on the build before), 585 k
  // nodes, 17.6 M joint deal steps, 10 M of them in the pooled walks at 6e's
  // third and fourth classes, which cut 105 of 110 subtrees; two teachers
  // require 6e, two 3e.
  named.push_back({"climb team 1532/nine teachers 25 classes/shared 5",
                   build({{"3e", 3.5, 10, true}, {"4e", 3.5, 4, true}, {"5e", 3.5, 5, false}, {"6e", 4.5, 6, false}},
                         {{12, 1, 3, 6, {"6e"}}, {11, 8, 4, 3, {}, {"4e"}}, {9, 1, 2, 4}, {13, 5, 4, 5, {"6e"}},
                          {11, 2, 3, 6, {"3e"}}, {11, 1, 2, 8, {}, {"3e"}}, {9, 5, 3, 3, {}, {"3e"}},
                          {13, 2, 2, 7, {"3e"}}, {9, 3, 2, 4, {}, {"4e"}}},
                         5), kHours});
  // Found by a 30-minute hill-climb (family "team", seed 1542) on the build
  // after it: 50 allocations and too many; 9.0 s under load, 6.2 s alone on
  // the build before this stop's, 26 k joint deals of 8 k steps each at 6e's
  // fifth and sixth classes and at the 5e boundary, 99 % of them cutting;
  // the full deal near 6e's start gave up where the pooled walk alone ends.
  named.push_back({"climb team 1542/nine teachers 29 classes/shared 5",
                   build({{"3e", 3.5, 9, true}, {"4e", 3.5, 6, false}, {"5e", 3.5, 8, true}, {"6e", 4.5, 6, false}},
                         {{10, 2, 4, 5}, {9, 2, 3, 4}, {11, 2, 4, 7}, {12, 3, 3, 3, {"3e"}}, {12, 1, 4, 2},
                          {9, 2, 4, 9}, {12, 3, 3, 9, {}, {"5e"}}, {11, 2, 3, 4, {"5e"}, {"6e"}},
                          {14, 1, 4, 2, {}, {"3e"}}},
                         5), kHours});
  // That climb's last find, of the same shape (one teacher's limits
  // changed): 14.2 s under load, 9.3 s alone on the build before this
  // stop's; 2.7 s, 7.5 k nodes once the walks take over from the full deal.
  named.push_back({"climb team 1542b/nine teachers 29 classes/shared 5",
                   build({{"3e", 3.5, 9, true}, {"4e", 3.5, 6, false}, {"5e", 3.5, 8, true}, {"6e", 4.5, 6, false}},
                         {{10, 2, 4, 7}, {9, 2, 3, 5}, {11, 2, 4, 7}, {12, 3, 4, 3, {"3e"}}, {12, 1, 4, 2},
                          {9, 2, 2, 9}, {12, 3, 3, 8, {}, {"5e"}}, {11, 2, 4, 4, {"5e", "3e"}, {"6e"}},
                          {14, 1, 4, 2, {}, {"3e"}}},
                         5), kHours});
  // Found by a 30-minute hill-climb (family "school", seed 1541) beside
  // it: 50 allocations and too many; 2.8 s under load, 2.6 s alone on the
  // build before this stop's, 102 k nodes and 26 k joint deals; 1.2 s, 7.8 k
  // nodes once the walks take over from the full deal.
  named.push_back({"climb school 1541/seven teachers 30 classes/shared 5",
                   build({{"3e", 3.5, 9, false}, {"4e", 3.5, 10, false}, {"5e", 3.5, 7, false}, {"6e", 4.5, 4, false}},
                         {{11, 6, 4, 4, {"6e", "3e"}, {"4e"}}, {14, 3, 3, 5, {}, {"3e"}}, {15, 7, 3, 5, {"4e"}},
                          {15, 9, 4, 9, {"3e"}}, {15, 2, 3, 7, {}, {"4e"}}, {15, 1, 4, 10}, {18, 3, 2, 9, {"5e", "4e"}}},
                         5), kHours});
  // Found by a 30-minute hill-climb (family "school", seed 1961) on the
  // build where a depth's first nodes run the walks: 50 allocations and too
  // many, 5.3 s and 3.1 M nodes there (4.2 s, 2.1 M nodes on the one
  // before): 6e's ten classes mixed in millions of ways, each node cheap, few
  // of them cut before the boundaries.
  named.push_back({"climb school 1961/eight teachers 32 classes/shared 5",
                   build({{"3e", 3.5, 8, false}, {"4e", 3.5, 6, false}, {"5e", 3.5, 8, true}, {"6e", 4.5, 10, false}},
                         {{3, 3, 2, 5}, {16, 3, 1, 6, {"6e"}, {"3e", "4e"}}, {12, 3, 2, 5, {}, {"4e"}},
                          {15, 10, 4, 5, {}, {"3e", "5e"}}, {19, 4, 2, 7, {"6e"}}, {16, 3, 2, 6, {"6e", "3e"}},
                          {15, 2, 3, 4, {"6e", "5e", "3e"}}, {9, 4, 3, 7, {"3e"}, {"4e"}}},
                         5), kHours});
  // Found by a 30-minute hill-climb (family "team", seed 1962) beside it:
  // 50 allocations and too many, 5.5 s there, 117 M steps of pooled walks
  // at 6e's third to sixth classes cutting 97 % of their nodes at 16,000 to
  // 65,000 steps each; 3.8 s once the level takes count in the work.
  named.push_back({"climb team 1962/nine teachers 24 classes/shared 5",
                   build({{"3e", 3.5, 6, false}, {"4e", 3.5, 8, true}, {"5e", 4, 4, true}, {"6e", 4.5, 6, false}},
                         {{11, 1, 3, 10, {"3e"}}, {9, 2, 3, 3}, {8, 1, 2, 9, {}, {"6e"}}, {11, 0, 3, 9},
                          {9, 2, 4, 10}, {8, 3, 4, 5, {"4e"}}, {10, 1, 2, 4}, {9, 2, 3, 4, {}, {"3e"}}, {8, 3, 4, 3}},
                         5), kHours});
  // That climb's find after 10 minutes: 1.6 s there, 614 k nodes; 29 k
  // boundaries of the next level after 6e, nearly all cut by the level takes
  // and the joint deal, work the walks inside 6e were not credited with;
  // 0.2 s once they are.
  named.push_back({"climb team 1962a/nine teachers 29 classes/shared 5",
                   build({{"3e", 3, 10, false}, {"4e", 3.5, 6, true}, {"5e", 3.5, 3, false}, {"6e", 4.5, 10, false}},
                         {{12, 1, 3, 1}, {11, 3, 3, 5}, {10, 2, 3, 6}, {11, 2, 4, 5, {}, {"3e"}},
                          {11, 3, 4, 2, {"3e"}}, {12, 2, 4, 3, {"3e"}}, {13, 2, 4, 2, {"6e"}},
                          {13, 4, 4, 3, {"4e"}, {"3e"}}, {14, 9, 3, 2, {"6e", "5e"}}},
                         5), kHours});
  // That climb's find after 15 minutes: 4.2 s under load there, 2.7 s
  // alone; 1.3 s once the level takes count in the work.
  named.push_back({"climb team 1962b/nine teachers 24 classes/shared 5",
                   build({{"3e", 3.5, 6, false}, {"4e", 3.5, 8, true}, {"5e", 4, 4, true}, {"6e", 4.5, 6, false}},
                         {{11, 1, 3, 10, {"3e"}}, {9, 2, 4, 4}, {8, 1, 2, 6, {"3e"}, {"6e"}}, {11, 0, 3, 5},
                          {9, 2, 4, 10}, {8, 3, 3, 5, {"4e"}}, {10, 1, 2, 4}, {9, 2, 3, 4, {}, {"3e"}}, {8, 3, 4, 3}},
                         5), kHours});
  // Found by a 30-minute hill-climb (family "team", seed 2012) on the build
  // that counts the level takes in the work: 50 allocations and too many,
  // 11.5 s there and on the build before this stop's (196 k and 1.1 M
  // nodes): the walks level by level at 6e's third to fifth classes take
  // 90,000 to 970,000 steps each and cut 93-99 % of their nodes, while the
  // pooled walk cuts few (the 3.5 h levels differ in who must take them).
  named.push_back({"climb team 2012/nine teachers 32 classes/shared 5",
                   build({{"3e", 3.5, 5, false}, {"4e", 3.5, 10, true}, {"5e", 3.5, 10, false}, {"6e", 4, 7, false}},
                         {{13, 1, 4, 3, {"5e"}, {"3e", "6e"}}, {13, 2, 3, 5, {"5e", "4e"}, {"3e"}}, {8, 3, 3, 5},
                          {12, 1, 3, 4, {"4e"}, {"5e"}}, {8, 8, 4, 2}, {11, 2, 3, 4, {"3e"}, {"5e"}},
                          {12, 2, 3, 2, {"3e"}}, {10, 2, 4, 3, {}, {"3e"}}, {12, 2, 2, 2}},
                         5), kHours});
  return named;
}

}  // namespace velmora::instances
