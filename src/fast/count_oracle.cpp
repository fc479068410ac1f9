#include "count_oracle.hpp"


namespace velmora::fast_walk {

void CountOracle::reset(const SolverState& state, const FastModel& m) {
  m_ = &m;
  state_ = &state;
  enabled_ = false;
  // The page's four levels at most: with many more, a teacher's choices over
  // the levels (which subsets reach its window) are too many to list.
  if (m.hasTail() || m.blocks.empty() || m.blocks.size() > kMostLevels) return;
  if (!best::buildCountModel(state, full_)) return;
  // The counting model's level blocks must be the fast model's, one for one.
  if (full_.levels.size() != m.blocks.size()) return;
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    const best::CountLevel& level = full_.levels[b];
    if (level.id != m.blocks[b].level || level.weight != m.blocks[b].weight ||
        level.classes != static_cast<int64_t>(m.blocks[b].count)) {
      return;
    }
  }
  enabled_ = true;
}

CountOracle::Answer CountOracle::exists(const SolverState* state, std::size_t b, int64_t inBlock,
                                        int64_t splitsLeft, std::chrono::nanoseconds budget,
                                        bool resume) {
  Held held;
  if (state != nullptr) {
    held = Held{state->teacherPoids.data(), state->teacherLevelsHeld.data(),
                state->teacherLevelCount.data(), state->levels.size()};
  }
  return ask(state != nullptr ? &held : nullptr, b, inBlock, splitsLeft, budget, resume,
             state != nullptr ? 0 : kRootWalk, 0);
}

CountOracle::Answer CountOracle::exists(const Held& held, std::size_t b, int64_t inBlock,
                                        int64_t splitsLeft, std::chrono::nanoseconds budget,
                                        bool resume, std::size_t walk, std::size_t firstOption) {
  return ask(&held, b, inBlock, splitsLeft, budget, resume, walk, firstOption);
}

CountOracle::Answer CountOracle::ask(const Held* held, std::size_t b, int64_t inBlock,
                                     int64_t splitsLeft, std::chrono::nanoseconds budget, bool resume,
                                     std::size_t walk, std::size_t firstOption) {
  walkAsk_[walk] = ++asks_;
  const FastModel& m = *m_;
  const std::size_t blockTotal = m.blocks.size();
  const std::size_t blocks = blockTotal - b;
  const LevelId current = m.blocks[b].level;

  residual_.levels.assign(full_.levels.begin() + static_cast<std::ptrdiff_t>(b), full_.levels.end());
  residual_.levels.front().classes = inBlock;
  residual_.maxShared = splitsLeft;
  residual_.teachers.resize(m.teacherCount);
  // Inside a block, what the teachers hold of it narrows what they may take.
  const bool inside = held != nullptr;
  first_.mostPieces.assign(m.teacherCount, 0);
  first_.noWholes.assign(m.teacherCount, 0);
  first_.held.assign(m.teacherCount, 0);
  for (std::size_t t = 0; t < m.teacherCount; ++t) {
    best::CountTeacher& teacher = residual_.teachers[t];
    // A level already dealt that the teacher requires and does not hold.
    for (std::size_t done = 0; held != nullptr && done < b; ++done) {
      if (m.mustHold[m.at(t, done)] && held->count(t, m.blocks[done].level) == 0) return Answer::kNone;
    }
    const Poids load = held != nullptr ? held->loads[t] : 0;
    const int64_t levelsHeld = held != nullptr ? held->levelsHeld[t] : 0;
    const bool holdsCurrent = held != nullptr && held->count(t, current) > 0;
    // What the teacher still needs and may still take, from what it holds.
    teacher.minLoad = m.minLoad[t] - load;
    teacher.maxLoad = m.maxLoad[t] - load;
    teacher.maxLevels = m.maxLevels[t] - levelsHeld;
    if (inside) {
      first_.mostPieces[t] = m.maxPerLevel[t] - held->count(t, current);
      first_.noWholes[t] = t < firstOption ? 1 : 0;
      first_.held[t] = holdsCurrent ? 1 : 0;
    }
    teacher.maxPerLevel = m.maxPerLevel[t];
    teacher.neverSatisfied = false;
    teacher.shown = true;
    teacher.anyRequired = false;
    teacher.avoided.assign(blocks, 0);
    teacher.required.assign(blocks, 0);
    for (std::size_t i = 0; i < blocks; ++i) {
      teacher.avoided[i] = m.mayTake[m.at(t, b + i)] ? 0 : 1;
      const bool required = m.mustHold[m.at(t, b + i)] && !(i == 0 && holdsCurrent);
      teacher.required[i] = required ? 1 : 0;
      teacher.anyRequired = teacher.anyRequired || required;
    }
  }

  // The client's departure ends the walk too: the search then unwinds.
  switch (walks_[walk].exists(residual_, budget, state_->stopRequest, resume, inside ? &first_ : nullptr)) {
    case ExistWalk::Answer::kNone: return Answer::kNone;
    case ExistWalk::Answer::kSome: return Answer::kSome;
    case ExistWalk::Answer::kUnknown: break;
  }
  return Answer::kUnknown;
}

}  // namespace velmora::fast_walk
