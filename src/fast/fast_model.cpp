// Building the fast search's flat model from a prepared state.
#include "fast_model.hpp"

#include <algorithm>
#include <numeric>

namespace velmora {

namespace {

// Two teachers are interchangeable for the question "does a completion
// exist" when every limit the search or the acceptance test reads is equal;
// names only matter to signatures and records.
bool sameLimits(const SolverState& state, const FastModel& m, std::size_t a, std::size_t b) {
  if (m.minLoad[a] != m.minLoad[b] || m.maxLoad[a] != m.maxLoad[b] ||
      m.maxLevels[a] != m.maxLevels[b] || m.maxPerLevel[a] != m.maxPerLevel[b]) {
    return false;
  }
  for (std::size_t block = 0; block < m.blocks.size(); ++block) {
    if (m.mayTake[m.at(a, block)] != m.mayTake[m.at(b, block)] ||
        m.mustHold[m.at(a, block)] != m.mustHold[m.at(b, block)]) {
      return false;
    }
  }
  if (!m.hasTail()) return true;
  // With a tail, loads can fall below 0 and levels of the tail are still to
  // come, so the clamped head limits no longer tell the whole story: the
  // teachers must be alike in every limit as received.
  const Teacher& x = state.teachers[a];
  const Teacher& y = state.teachers[b];
  std::vector<LevelId> requisX = x.requisLevels, requisY = y.requisLevels;
  std::sort(requisX.begin(), requisX.end());
  std::sort(requisY.begin(), requisY.end());
  return x.MinPoids == y.MinPoids && x.MaxPoids == y.MaxPoids && m.levelCap[a] == m.levelCap[b] &&
         x.MaxClassesPerLvl == y.MaxClassesPerLvl && x.evites == y.evites &&
         requisX == requisY && x.requisWithoutClasses == y.requisWithoutClasses;
}

}  // namespace

bool buildFastModel(const SolverState& state, FastModel& m) {
  m = FastModel{};
  m.teacherCount = state.teachers.size();
  m.allClasses = state.classes.size();
  // The head ends at the first class of negative weight (classes are sorted
  // heaviest first).
  m.classCount = 0;
  while (m.classCount < m.allClasses && state.classes[m.classCount].Poids >= 0) ++m.classCount;

  // Blocks of alike classes. A level met again after another one would break
  // the grouping the search relies on; preparation never does that, but the
  // literal search stays the answer if it ever did.
  std::vector<char> levelSeen(state.levels.size(), 0);
  std::size_t largestBlock = 0;
  for (std::size_t c = 0; c < m.allClasses; ++c) {
    const Class& cls = state.classes[c];
    if (cls.Poids < -kFastSearchMaxWeight || cls.Poids > kFastSearchMaxWeight) return false;
    std::vector<LevelBlock>& list = c < m.classCount ? m.blocks : m.tailBlocks;
    if (list.empty() || list.back().level != cls.level) {
      if (levelSeen[cls.level]) return false;
      levelSeen[cls.level] = 1;
      LevelBlock block;
      block.level = cls.level;
      block.weight = cls.Poids;
      // Truncated toward zero: for a negative weight the first share is the
      // one nearer zero (−7 gives −3 and −4, −1 gives 0 and −1).
      block.firstShare = cls.Poids / 2;
      block.secondShare = cls.Poids - block.firstShare;
      block.start = c;
      list.push_back(block);
    } else if (list.back().weight != cls.Poids) {
      return false;
    }
    ++list.back().count;
    if (c < m.classCount) {
      largestBlock = std::max(largestBlock, m.blocks.back().count);
      m.blockOf.push_back(m.blocks.size() - 1);
    }
  }
  m.tailWeightFrom.assign(m.allClasses - m.classCount + 1, 0);
  for (std::size_t c = m.allClasses; c-- > m.classCount;) {
    m.tailWeightFrom[c - m.classCount] = m.tailWeightFrom[c + 1 - m.classCount] + state.classes[c].Poids;
  }

  m.weightFrom.assign(m.classCount + 1, 0);
  for (std::size_t c = m.classCount; c-- > 0;) {
    m.weightFrom[c] = m.weightFrom[c + 1] + state.classes[c].Poids;
  }
  const Poids total = m.totalWeight();

  const std::size_t n = m.teacherCount;
  const std::size_t blockTotal = m.blocks.size();
  m.mayTake.assign(n * blockTotal, 0);
  m.mustHold.assign(n * blockTotal, 0);
  for (std::size_t t = 0; t < n; ++t) {
    const Teacher& teacher = state.teachers[t];
    // A load after the head lies in [0, total]: a minimum at or below 0 is
    // always met there and one above total never is, whatever its exact value
    // (the tail only lowers loads, so the final load needs the same).
    m.minLoad.push_back(std::clamp<Poids>(teacher.MinPoids, 0, total + 1));
    // Likewise a maximum at or above total never refuses, and one below 0
    // refuses everything; clamping keeps window arithmetic inside int64.
    m.maxLoad.push_back(std::clamp<Poids>(teacher.MaxPoids, -1, total));
    m.maxLevels.push_back(std::min<int64_t>(teacher.MaxNiv, static_cast<int64_t>(blockTotal)));
    m.levelCap.push_back(
        std::min<int64_t>(teacher.MaxNiv, static_cast<int64_t>(blockTotal + m.tailBlocks.size())));
    m.maxPerLevel.push_back(
        std::min<int64_t>(teacher.MaxClassesPerLvl, static_cast<int64_t>(largestBlock)));
    if (teacher.requisWithoutClasses) m.requiredLevelWithoutClasses = true;
    for (std::size_t b = 0; b < blockTotal; ++b) {
      const LevelId level = m.blocks[b].level;
      // A negative MaxPoids refuses even a share of weight 0; such a teacher
      // can only take pieces of the tail.
      m.mayTake[m.at(t, b)] = !teacher.evites[level] && teacher.MaxPoids >= 0;
    }
    for (LevelId level : teacher.requisLevels) {
      for (std::size_t b = 0; b < blockTotal; ++b) {
        if (m.blocks[b].level == level) m.mustHold[m.at(t, b)] = 1;
      }
    }
  }

  m.maxSplits = n < 2 ? 0
                      : std::clamp<int64_t>(state.maxShared, 0, static_cast<int64_t>(m.classCount));
  m.allSplits = n < 2 ? 0
                      : std::clamp<int64_t>(state.maxShared, 0, static_cast<int64_t>(m.allClasses));

  // Groups of interchangeable teachers, each listed in request order.
  std::vector<char> placed(n, 0);
  for (std::size_t t = 0; t < n; ++t) {
    if (placed[t]) continue;
    m.groupStarts.push_back(m.groupedTeachers.size());
    for (std::size_t u = t; u < n; ++u) {
      if (!placed[u] && sameLimits(state, m, t, u)) {
        placed[u] = 1;
        m.groupedTeachers.push_back(u);
      }
    }
  }
  m.groupStarts.push_back(m.groupedTeachers.size());
  return true;
}

std::vector<std::size_t> groupByLevelLimits(const FastModel& m,
                                            std::vector<std::size_t>& tableOf) {
  const std::size_t n = m.teacherCount;
  tableOf.assign(n, 0);
  std::vector<std::size_t> owners;  // the first teacher of each table
  for (std::size_t t = 0; t < n; ++t) {
    std::size_t table = 0;
    for (; table < owners.size(); ++table) {
      const std::size_t u = owners[table];
      bool same = m.maxPerLevel[t] == m.maxPerLevel[u];
      for (std::size_t b = 0; same && b < m.blocks.size(); ++b) {
        same = m.mayTake[m.at(t, b)] == m.mayTake[m.at(u, b)] &&
               m.mustHold[m.at(t, b)] == m.mustHold[m.at(u, b)];
      }
      if (same) break;
    }
    if (table == owners.size()) owners.push_back(t);
    tableOf[t] = table;
  }
  return owners;
}

}  // namespace velmora
