// The count walk spread over whole profiles (preparations, teachers in
// overtime, largest and smallest overtime) in one walk, and the listing of
// the allocations of one profile.
#include <algorithm>

#include "count_walk.hpp"

namespace velmora::best {

namespace {
constexpr uint64_t kLane = 0xffff;
uint64_t lane(uint64_t profile, int at) { return (profile >> (16 * at)) & kLane; }

// Profiles kept over one walk, in chunks of 1 MB or so.
constexpr std::size_t kChunkProfiles = std::size_t{1} << 16;
// What a vector that is full allocates when it grows by one.
template <typename T>
std::size_t bytesOfGrowth(const std::vector<T>& v) {
  return v.size() < v.capacity() ? 0 : std::max<std::size_t>(2 * v.capacity(), 1) * sizeof(T);
}

// The profile of two groups of teachers together: preparations and teachers
// in overtime add up, the largest overtime is the larger, the smallest the
// smaller (kNoOvertime, the lane's top, stands aside).
uint64_t combine(uint64_t a, uint64_t b) {
  return CountWalk::packProfile(static_cast<int64_t>(lane(a, 0) + lane(b, 0)),
                                static_cast<int64_t>(lane(a, 1) + lane(b, 1)),
                                static_cast<int64_t>(std::max(lane(a, 2), lane(b, 2))),
                                static_cast<int64_t>(std::min(lane(a, 3), lane(b, 3))));
}
}  // namespace

uint64_t CountWalk::addTeacher(std::size_t position, const Choice& choice, uint64_t rest) const {
  const CountTeacher& teacher = model_.teachers[order_[position]];
  if (!teacher.shown) return rest;
  const int64_t overtime = overtimeOf(choice.load, teacher.minLoad);
  return combine(rest, packProfile(choice.levelsHeld, choice.load > teacher.minLoad ? 1 : 0, overtime, overtime));
}

std::vector<CountWalk::ProfileCount> CountWalk::countByProfile() {
  for (const CountTeacher& teacher : model_.teachers) {
    if (teacher.neverSatisfied) return {};
  }
  // The one profile of no teacher: where every walk ends.
  noTeacher_ = ProfileCount{packProfile(0, 0, 0, kNoOvertime), 1};
  const ProfileRange range = profilesFrom(0, startState());
  if (watch_.wasCut()) return {};
  return std::vector<ProfileCount>(range.first, range.first + range.size);
}

std::size_t CountWalk::profileBytes() const {
  std::size_t bytes = profileChunkBytes_ + profileRanges_.capacity() * sizeof(ProfileRange);
  for (const StateTable& memo : profileMemo_) bytes += memo.bytes();
  for (const std::vector<ProfileCount>& scratch : profileScratch_) bytes += scratch.capacity() * sizeof(ProfileCount);
  return bytes;
}

bool CountWalk::roomForProfiles(std::size_t extra) {
  if (extra == 0 || profileBytes() + extra <= profileBudget_) return true;
  outgrew_ = true;
  watch_.giveUp();
  return false;
}

CountWalk::ProfileRange CountWalk::profilesFrom(std::size_t teacher, const State& state) {
  if (watch_.cut()) return {};
  if (teacher == model_.teachers.size()) {
    return finished(state) ? ProfileRange{&noTeacher_, 1} : ProfileRange{};
  }
  uint64_t* key = keys_[teacher].data();
  packKey(state, key);
  if (const uint64_t* found = profileMemo_[teacher].find(key)) return profileRanges_[*found];
  auto remember = [&](ProfileRange range) {
    if (!roomForProfiles(profileMemo_[teacher].bytesOfNextInsert() + bytesOfGrowth(profileRanges_))) return range;
    profileMemo_[teacher].insert(key, profileRanges_.size());
    profileRanges_.push_back(range);
    return range;
  };
  if (!worthEntering(teacher, state)) return remember(ProfileRange{});

  std::vector<ProfileCount>& merged = profileScratch_[teacher];
  merged.clear();
  State& next = nextStates_[teacher];
  forEachChoice(teacher, state, [&](const Choice& choice) {
    if (!apply(teacher, choice, state, next)) return true;
    const ProfileRange rest = profilesFrom(teacher + 1, next);
    for (std::size_t i = 0; i < rest.size; ++i) {
      const ProfileCount& entry = rest.first[i];
      if (!roomForProfiles(bytesOfGrowth(merged))) return false;
      merged.push_back(ProfileCount{addTeacher(teacher, choice, entry.profile), entry.count});
    }
    return true;
  });
  if (watch_.wasCut()) return {};
  std::sort(merged.begin(), merged.end(),
            [](const ProfileCount& a, const ProfileCount& b) { return a.profile < b.profile; });
  // A chunk's capacity is never passed, so what it holds stays in place.
  if (profileChunks_.empty() ||
      profileChunks_.back().size() + merged.size() > profileChunks_.back().capacity()) {
    const std::size_t size = std::max(kChunkProfiles, merged.size());
    if (!roomForProfiles(size * sizeof(ProfileCount))) return {};
    profileChunks_.emplace_back();
    profileChunks_.back().reserve(size);
    profileChunkBytes_ += size * sizeof(ProfileCount);
  }
  std::vector<ProfileCount>& chunk = profileChunks_.back();
  const std::size_t first = chunk.size();
  for (const ProfileCount& entry : merged) {
    if (chunk.size() > first && chunk.back().profile == entry.profile) {
      chunk.back().count = addCounts(chunk.back().count, entry.count);
    } else {
      chunk.push_back(entry);
    }
  }
  return remember(ProfileRange{chunk.data() + first, chunk.size() - first});
}

bool CountWalk::listProfile(uint64_t profile, const std::function<bool(const CountedAllocation&)>& visit) {
  if (countByProfile().empty()) return !watch_.wasCut();
  return listProfileFrom(0, startState(), packProfile(0, 0, 0, kNoOvertime), profile, visit);
}

bool CountWalk::listProfileFrom(std::size_t teacher, const State& state, uint64_t prefix, uint64_t target,
                                const std::function<bool(const CountedAllocation&)>& visit) {
  // `prefix` is what the teachers before `teacher` add, packed as a profile;
  // an allocation is listed when prefix and rest together make the target.
  const std::size_t n = model_.teachers.size();
  if (teacher == n) return finished(state) && prefix == target ? visit(current_) : true;
  const std::size_t blocks = model_.levels.size();
  State next;
  bool going = true;
  forEachChoice(teacher, state, [&](const Choice& choice) {
    if (!apply(teacher, choice, state, next)) return true;
    const uint64_t withThis = addTeacher(teacher, choice, prefix);
    const ProfileRange rest = profilesFrom(teacher + 1, next);
    bool reaches = false;
    for (std::size_t i = 0; i < rest.size && !reaches; ++i) {
      reaches = combine(withThis, rest.first[i].profile) == target;
    }
    if (!reaches) return going = !watch_.wasCut();
    std::copy(choice.takes.begin(), choice.takes.end(), current_.takes.begin() + order_[teacher] * blocks);
    return going = listProfileFrom(teacher + 1, next, withThis, target, visit);
  });
  return going && !watch_.wasCut();
}

}  // namespace velmora::best
