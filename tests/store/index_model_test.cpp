// Long random mixes of key operations against a std::set model, with the
// tree invariants checked on disk after every step.
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include "tests/store/store_fixture.h"
#include "tests/store/tree_check.h"

namespace store_test {
namespace {

// One index under test with its model and the model's current position.
struct Modelled {
  store::IndexFile x;
  std::string name;
  int k = 0;
  bool dup = false;
  std::set<IndexEntry> model;  // (key, record); in a unique index one record per key
  // Empty means no position: NextKey then starts at the first entry and PrevKey at the last.
  std::optional<IndexEntry> pos;
  std::vector<std::string> pool;

  std::set<IndexEntry>::iterator FindKeyInModel(const std::string& key) {
    // INT32_MIN sorts before the record numbers in use, so lower_bound lands on the first entry of
    // the key whatever its record is.
    auto it = model.lower_bound({key, INT32_MIN});
    return it != model.end() && it->first == key ? it : model.end();
  }
};

class IndexModelTest : public StoreFixture {
 protected:
  std::string Where(const Modelled& m, int step) {
    return m.name + " K=" + std::to_string(m.k) + (m.dup ? " dup" : " unique") + " step " + std::to_string(step);
  }

  void Check(Modelled& m, int step) {
    // CheckTree reads the host file, so pages still in memory have to be written first.
    store::FlushIndex(m.x);
    TreeReport r = CheckTree(Host(m.name.substr(2)), m.k, m.dup);
    ASSERT_EQ(r.problem, "") << Where(m, step);
    ASSERT_EQ(r.root, m.x.root) << Where(m, step);
    ASSERT_TRUE(std::equal(r.entries.begin(), r.entries.end(), m.model.begin(), m.model.end()))
        << Where(m, step) << ": " << r.entries.size() << " entries on disk, " << m.model.size() << " in the model";
    max_depth_ = std::max(max_depth_, r.depth);
  }

  std::string RandomKey(Modelled& m, std::mt19937& rng) {
    return m.pool[std::uniform_int_distribution<size_t>(0, m.pool.size() - 1)(rng)];
  }

  // One random operation on m, compared with the model.
  void Step(Modelled& m, std::mt19937& rng, int add_weight, int step) {
    // One draw picks the kind: below add_weight an add, the next 30 values a deletion, the rest a
    // lookup. A weight of 60 gives about 60 adds, 30 deletions and 10 lookups in a hundred; 90
    // leaves 10 deletions and no lookup.
    int op = std::uniform_int_distribution<int>(0, 99)(rng);
    std::string key = RandomKey(m, rng);
    // With duplicates the records stay within 1 to 40, so that the same pair of key and record
    // turns up again; in a unique index the record plays no part in the order.
    int32_t rec = m.dup ? std::uniform_int_distribution<int32_t>(1, 40)(rng)
                        : std::uniform_int_distribution<int32_t>(1, 1 << 30)(rng);
    std::string cut = key.substr(0, m.k);
    if (op < add_weight) {
      bool want = m.dup ? !m.model.count({cut, rec}) : m.FindKeyInModel(cut) == m.model.end();
      ASSERT_EQ(store::AddKey(m.x, rec, key), want) << Where(m, step);
      if (want) m.model.insert({cut, rec});
      // An add clears the position, refused or not; deletions do the same below.
      m.pos.reset();
    } else if (op < add_weight + 30) {
      if (!m.model.empty() && op % 2 == 0) {  // half the deletions hit a stored entry
        auto it = std::next(m.model.begin(), std::uniform_int_distribution<size_t>(0, m.model.size() - 1)(rng));
        key = it->first;
        rec = it->second;
        cut = key;
      }
      // A unique index deletes by key and hands back the stored record; with duplicates the pair
      // must match.
      auto it = m.dup ? m.model.find({cut, rec}) : m.FindKeyInModel(cut);
      bool want = it != m.model.end();
      int32_t stored = want ? it->second : 0;
      ASSERT_EQ(store::DeleteKey(m.x, rec, key), want) << Where(m, step);
      if (want) {
        EXPECT_EQ(rec, stored) << Where(m, step);
        m.model.erase(it);
      }
      m.pos.reset();
    } else {
      std::optional<IndexEntry> expect;
      bool ok;
      int32_t got_rec = rec;
      std::string got_key = key;
      switch (op % 4) {
        case 0: {  // FindKey
          ok = store::FindKey(m.x, got_rec, got_key);
          auto first = m.model.lower_bound({cut, INT32_MIN});
          // FindKey differs by kind when the key is absent. With duplicates it stands on the next
          // larger entry, in a unique index on the next smaller. With B and D stored, a search for
          // C leaves the position on D or on B respectively.
          if (m.dup) {
            m.pos = first == m.model.end() ? std::nullopt : std::optional<IndexEntry>(*first);
            ASSERT_EQ(ok, m.pos && m.pos->first == cut) << Where(m, step);
            if (m.pos) expect = m.pos;
          } else if (first != m.model.end() && first->first == cut) {
            ASSERT_TRUE(ok) << Where(m, step);
            m.pos = *first;
            expect = m.pos;
          } else {
            ASSERT_FALSE(ok) << Where(m, step);
            m.pos = first == m.model.begin() ? std::nullopt : std::optional<IndexEntry>(*std::prev(first));
          }
          break;
        }
        case 1: {  // SearchKey
          ok = store::SearchKey(m.x, got_rec, got_key);
          auto first = m.model.lower_bound({cut, INT32_MIN});
          m.pos = first == m.model.end() ? std::nullopt : std::optional<IndexEntry>(*first);
          ASSERT_EQ(ok, m.pos.has_value()) << Where(m, step);
          expect = m.pos;
          break;
        }
        case 2: {  // NextKey
          ok = store::NextKey(m.x, got_rec, got_key);
          // upper_bound gives the entry after the position. Past the last one the position is
          // dropped, so the following NextKey starts at the first entry again.
          auto it = m.pos ? m.model.upper_bound(*m.pos) : m.model.begin();
          m.pos = it == m.model.end() ? std::nullopt : std::optional<IndexEntry>(*it);
          ASSERT_EQ(ok, m.pos.has_value()) << Where(m, step);
          expect = m.pos;
          break;
        }
        default: {  // PrevKey
          ok = store::PrevKey(m.x, got_rec, got_key);
          // lower_bound finds the position itself, and the step back is taken from there; without
          // a position it starts behind the last entry. In an empty model begin and end are equal,
          // which gives no entry.
          auto it = m.pos ? m.model.lower_bound(*m.pos) : m.model.end();
          m.pos = it == m.model.begin() ? std::nullopt : std::optional<IndexEntry>(*std::prev(it));
          ASSERT_EQ(ok, m.pos.has_value()) << Where(m, step);
          expect = m.pos;
          break;
        }
      }
      if (expect && ok) {
        ASSERT_EQ(got_key, expect->first) << Where(m, step);
        ASSERT_EQ(got_rec, expect->second) << Where(m, step);
      }
    }
  }

  void MakeAll(std::vector<Modelled>& ix) {
    for (Modelled& m : ix) store::MakeIndex(m.x, m.name, m.k, m.dup);
  }
  void ReopenAll(std::vector<Modelled>& ix) {
    for (Modelled& m : ix) store::CloseIndex(m.x);
    for (Modelled& m : ix) {
      store::OpenIndex(m.x, m.name, m.k, m.dup);
      ASSERT_TRUE(store::State().ok);
      m.pos.reset();
    }
  }

  int max_depth_ = 0;
};

std::vector<std::string> KeyPool(int k, std::mt19937& rng) {
  // Short keys over a few bytes give prefixes and equal cuts; small K takes any byte.
  static const uint8_t kAlphabet[] = {0x00, 0x01, 'A', 'B', 'a', 0x7F, 0x80, 0xFF};
  std::vector<std::string> pool;
  for (int i = 0; i < 600; ++i) {
    // Lengths run from 0 to k + 2, which brings in the empty key and keys that need cutting.
    int len = std::uniform_int_distribution<int>(0, k + 2)(rng);
    std::string s;
    for (int j = 0; j < len; ++j)
      s += static_cast<char>(k <= 3 ? std::uniform_int_distribution<int>(0, 255)(rng)
                                    : kAlphabet[std::uniform_int_distribution<int>(0, 7)(rng)]);
    // std::string compares bytes as unsigned, so 0x80 and 0xFF sort after the letters, and the
    // index has to order them the same way.
    pool.push_back(s);
  }
  return pool;
}

// One case per key length and flag, so the runner can take them in parallel.
class IndexMixTest : public IndexModelTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(IndexMixTest, RandomMix) {
  const auto [k, dup] = GetParam();
  // Odd K runs with the smallest page stack, so pages are evicted inside operations.
  if (k % 2) ::setenv("QUILL_PAGE_CACHE", "4", 1);
  // The variable has to be set around this call, where the run takes up its cache size, and is
  // removed afterwards so that later runs do not inherit it.
  NewRun("Esc");
  ::unsetenv("QUILL_PAGE_CACHE");
  // The seed comes from the parameters, so a failing case repeats its sequence: k = 7 with
  // duplicates seeds 7001.
  std::mt19937 rng(1000 * k + dup);
  // Three indexes share the page stack: this one, its twin with the other
  // flag, and one with the complementary key length.
  std::vector<Modelled> ix(3);
  // k runs from 1 to 25, so 26 - k stays in the same range; k = 1 is paired with 25, small pages
  // with large ones.
  int ks[3] = {k, k, 26 - k};
  bool dups[3] = {dup, !dup, dup};
  for (int j = 0; j < 3; ++j) {
    ix[j].name = "C:M" + std::to_string(j) + ".IX";
    ix[j].k = ks[j];
    ix[j].dup = dups[j];
    ix[j].pool = KeyPool(ks[j], rng);
  }
  MakeAll(ix);
  const int steps = 1600;
  for (int s = 0; s < steps; ++s) {
    Modelled& m = ix[std::uniform_int_distribution<int>(0, 2)(rng)];
    Step(m, rng, s < steps / 2 ? 60 : 5, s);
    // An ASSERT inside Step returns from Step alone, so the loop has to stop itself.
    if (HasFatalFailure()) return;
    Check(m, s);
    if (HasFatalFailure()) return;
    if (s == steps / 2) {
      ReopenAll(ix);
      for (Modelled& o : ix) Check(o, s);
      if (HasFatalFailure()) return;
    }
  }
  for (Modelled& m : ix) store::CloseIndex(m.x);
}

INSTANTIATE_TEST_SUITE_P(EveryKeyLength, IndexMixTest, ::testing::Combine(::testing::Range(1, 26), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<IndexMixTest::ParamType>& info) {
                           return "K" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_dup" : "_unique");
                         });

// Growing and shrinking a tree of several thousand entries through three
// levels, with checks along the way.
TEST_F(IndexModelTest, LargeRandomTree) {
  std::mt19937 rng(42);
  Modelled m;
  m.name = "C:BIG.IX";
  m.k = 5;
  m.pool = KeyPool(5, rng);
  m.pool.clear();
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    for (int j = 0; j < 5; ++j) s += static_cast<char>('A' + std::uniform_int_distribution<int>(0, 25)(rng));
    m.pool.push_back(s);
  }
  store::MakeIndex(m.x, m.name, m.k, 0);
  for (int s = 0; s < 24000; ++s) {
    Step(m, rng, s < 12000 ? 90 : 0, s);
    if (HasFatalFailure()) return;
    if (s % 400 == 0) Check(m, s);
    if (HasFatalFailure()) return;
  }
  Check(m, -1);
  // Two levels hold at most 60 + 61 * 60 = 3720 entries, so a tree that grows past that needs a
  // third level.
  EXPECT_EQ(max_depth_, 3);
  store::CloseIndex(m.x);
}

// A tree that needs a fourth level keeps growing correctly and shrinks back.
TEST_F(IndexModelTest, FourLevelTree) {
  store::IndexFile x;
  store::MakeIndex(x, "C:DEEP.IX", 1, 1);
  // A half-full subtree of two levels has 31 leaves of 30 entries and 30 separators, 960 in all.
  // The root splits at its 61st item, with 62 such subtrees below: 61 + 62 * 960 = 59,581.
  const int32_t n = 70000;  // ascending entries leave half-full pages: four levels from 59,581
  for (int32_t r = 1; r <= n; ++r) {
    std::string k = "A";
    ASSERT_TRUE(store::AddKey(x, r, k));
  }
  store::FlushIndex(x);
  TreeReport rep = CheckTree(Host("DEEP.IX"), 1, true);
  ASSERT_EQ(rep.problem, "");
  EXPECT_EQ(rep.depth, 4);
  ASSERT_EQ(rep.entries.size(), static_cast<size_t>(n));
  for (int32_t r = 1; r <= n; ++r) ASSERT_EQ(rep.entries[r - 1].second, r);

  store::CloseIndex(x);
  store::OpenIndex(x, "C:DEEP.IX", 1, 1);
  int32_t r = 0;
  std::string k;
  for (int32_t want = n; want >= 1; --want) {
    ASSERT_TRUE(store::PrevKey(x, r, k));
    ASSERT_EQ(r, want);
  }
  EXPECT_FALSE(store::PrevKey(x, r, k));
  std::vector<int32_t> order(n);
  for (int32_t i = 0; i < n; ++i) order[i] = i + 1;
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  std::set<int32_t> left(order.begin(), order.end());
  for (int32_t i = 0; i < n; ++i) {
    int32_t del = order[i];
    k = "A";
    ASSERT_TRUE(store::DeleteKey(x, del, k)) << del;
    left.erase(order[i]);
    // Checks at intervals of 7000 deletions, then after each one once fewer than 50 entries are
    // left, where the tree is a single page and finally none.
    if (i % 7000 == 0 || left.size() < 50) {
      store::FlushIndex(x);
      TreeReport now = CheckTree(Host("DEEP.IX"), 1, true);
      ASSERT_EQ(now.problem, "") << "after " << i + 1 << " deletions";
      ASSERT_EQ(now.entries.size(), left.size());
      k = "A";
      r = 0;
      if (!left.empty()) {
        ASSERT_TRUE(store::FindKey(x, r, k));
        ASSERT_EQ(r, *left.begin());
      }
    }
  }
  EXPECT_EQ(x.root, 0);
  store::CloseIndex(x);
  TreeReport empty = CheckTree(Host("DEEP.IX"), 1, true);
  EXPECT_EQ(empty.problem, "");
  EXPECT_EQ(empty.pages, 0);
}

}  // namespace
}  // namespace store_test
