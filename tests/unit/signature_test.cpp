// The canonical signature of an allocation and the acceptance test.
#include <gtest/gtest.h>

#include "model.hpp"
#include "solver_fixtures.hpp"

namespace velmora {
namespace {

using testing::kProf1;
using testing::kProf2;
using testing::kProf3;
using testing::level;
using testing::placeSplit;
using testing::placeWhole;
using testing::request;
using testing::teacher;

// The shared three-teacher state, checked for the class order the cases use.
SolverState threeProfs(int64_t base = 0, std::vector<std::string> prof3Requis = {}) {
  SolverState s = testing::threeProfs(base, std::move(prof3Requis));
  EXPECT_EQ(s.classes[0].Niveau, "3e");
  EXPECT_EQ(s.classes[0].Poids, 9);
  return s;
}

TEST(Signature, StatesEachTeachersWeightsPerLevelOnly) {
  struct Case {
    const char* what;
    std::size_t sixA, sixB;        // holders of the two 6e classes
    std::size_t smaller, larger;   // takers of the 3e shares of 4 and 5
    const char* signature;
  };
  const Case cases[] = {
      {"worked example", kProf2, kProf1, kProf1, kProf2,
       "PROF 1:3e=4|6e=8;PROF 2:3e=5|6e=8;PROF 3:"},
      {"6e classes exchanged", kProf1, kProf2, kProf1, kProf2,
       "PROF 1:3e=4|6e=8;PROF 2:3e=5|6e=8;PROF 3:"},
      {"shares exchanged", kProf2, kProf1, kProf2, kProf1,
       "PROF 1:3e=5|6e=8;PROF 2:3e=4|6e=8;PROF 3:"},
      {"PROF 2 takes both 6e", kProf2, kProf2, kProf1, kProf2,
       "PROF 1:3e=4;PROF 2:3e=5|6e=8,8;PROF 3:"},
      {"PROF 3 sorts last and holds nothing: ends with ':'", kProf1, kProf1, kProf1, kProf2,
       "PROF 1:3e=4|6e=8,8;PROF 2:3e=5;PROF 3:"},
      {"PROF 3 holds a share", kProf1, kProf2, kProf3, kProf2,
       "PROF 1:6e=8;PROF 2:3e=5|6e=8;PROF 3:3e=4"},
  };
  for (const Case& c : cases) {
    SolverState s = threeProfs();
    placeSplit(s, 0, c.smaller, c.larger);
    placeWhole(s, 1, c.sixA);
    placeWhole(s, 2, c.sixB);
    EXPECT_EQ(s.getSignature(), c.signature) << c.what;
  }
}

TEST(Signature, WeightsAscendWithinALevel) {
  // Two 3e classes of weight 9: the larger share of the first and the smaller
  // share of the second read "3e=4,5" whatever the class order.
  SolverState s = prepareState(request({{"3e", level(4, 2, true)}},
                                       {teacher("A", 0, 20), teacher("B", 0, 20)}, 2));
  placeSplit(s, 0, 1, 0);  // A takes 5
  placeSplit(s, 1, 0, 1);  // A takes 4
  EXPECT_EQ(s.getSignature(), "A:3e=4,5;B:3e=4,5");
}

TEST(Signature, EmptyCases) {
  EXPECT_EQ(prepareState(request({}, {teacher("PROF 2", 0, 0), teacher("PROF 1", 0, 0)}))
                .getSignature(),
            "PROF 1:;PROF 2:");
  EXPECT_EQ(prepareState(request({{"6e", level(4, 0)}}, {})).getSignature(), "");
}

TEST(Signature, NamesAndLevelsInByteOrder) {
  // Digits, then capitals, then small letters, then non-ASCII ("É" is 0xC3 0x89).
  SolverState names = prepareState(request(
      {}, {teacher("b", 0, 0), teacher("\xC3\x89MILE", 0, 0), teacher("Z", 0, 0),
           teacher("B", 0, 0), teacher("1", 0, 0)}));
  EXPECT_EQ(names.getSignature(), "1:;B:;Z:;b:;\xC3\x89MILE:");

  // Levels by bytes: 3e before 4e before 5e before 6e, then other names.
  SolverState levels = prepareState(request({{"6e", level(1, 1)},
                                             {"5e", level(1, 1)},
                                             {"4e", level(1, 1)},
                                             {"3e", level(1, 1)},
                                             {"Lycee", level(1, 1)}},
                                            {teacher("A", 0, 0)}));
  for (std::size_t c = 0; c < levels.classes.size(); ++c) placeWhole(levels, c, 0);
  EXPECT_EQ(levels.getSignature(), "A:3e=2|4e=2|5e=2|6e=2|Lycee=2");
}

TEST(Signature, SameNamedTeachersKeepSeparatePlaces) {
  SolverState first = prepareState(request({{"6e", level(4, 1)}, {"5e", level(3, 1)}},
                                           {teacher("X", 0, 20), teacher("X", 0, 20)}));
  SolverState second = first;
  placeWhole(first, 0, 0);
  placeWhole(first, 1, 1);
  placeWhole(second, 0, 1);
  placeWhole(second, 1, 0);
  EXPECT_EQ(first.getSignature(), "X:6e=8;X:5e=6");
  EXPECT_EQ(second.getSignature(), "X:5e=6;X:6e=8");
  EXPECT_TRUE(first.validate());
  EXPECT_TRUE(second.validate());
}

TEST(Validate, AcceptsEachSignatureOnce) {
  SolverState s = threeProfs();
  placeSplit(s, 0, kProf1, kProf2);
  placeWhole(s, 1, kProf2);
  placeWhole(s, 2, kProf1);
  EXPECT_TRUE(s.validate());
  EXPECT_FALSE(s.validate());
  EXPECT_EQ(s.seenSignatures,
            (std::unordered_set<std::string>{"PROF 1:3e=4|6e=8;PROF 2:3e=5|6e=8;PROF 3:"}));

  // The equivalent allocation with the 6e classes exchanged is no news either.
  SolverState t = threeProfs();
  t.seenSignatures = s.seenSignatures;
  placeSplit(t, 0, kProf1, kProf2);
  placeWhole(t, 1, kProf1);
  placeWhole(t, 2, kProf2);
  EXPECT_FALSE(t.validate());
  EXPECT_EQ(t.seenSignatures.size(), 1u);
}

TEST(Validate, MinimumLoadAndRequiredLevelsRejectBeforeAnySignature) {
  struct Case {
    const char* what;
    int64_t base;                     // PROF 1's and PROF 2's base, in hours
    std::vector<std::string> requis;  // PROF 3's required levels
    bool accepted;
  };
  // With the worked example's placement PROF 1 holds 6 h, PROF 2 6.5 h, and
  // PROF 3 the 3e share of 4 only when asked below.
  const Case cases[] = {
      {"minimum met exactly", 6, {}, true},
      {"one hour short", 7, {}, false},
      {"a share satisfies a required level", 0, {"3e"}, true},
      {"required level not held", 0, {"6e"}, false},
      {"required level without any class", 0, {"4e"}, false},
  };
  for (const Case& c : cases) {
    SolverState s = threeProfs(c.base, c.requis);
    const bool prof3Shares = !c.requis.empty();
    placeSplit(s, 0, prof3Shares ? kProf3 : kProf1, kProf2);
    placeWhole(s, 1, kProf2);
    placeWhole(s, 2, kProf1);
    EXPECT_EQ(s.validate(), c.accepted) << c.what;
    EXPECT_EQ(s.seenSignatures.size(), c.accepted ? 1u : 0u) << c.what;
  }
}

}  // namespace
}  // namespace velmora
