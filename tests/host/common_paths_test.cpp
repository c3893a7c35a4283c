// The payload path rule as a set: the clash that mksetup, the readers and the
// engine report is the first one a reader of the list meets, found in
// n log n over sets a pairwise scan would take quadratic time for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/name_fold.h"
#include "common/payload_paths.h"

namespace {

PayloadPathSetCheck check(const std::vector<std::string>& set) {
  std::vector<const char*> paths;
  for (const std::string& path : set) paths.push_back(path.c_str());
  std::vector<uint32_t> order(paths.size());
  return checkPayloadPathSet(paths.data(), static_cast<uint32_t>(paths.size()), order.data());
}

std::string folded(const std::string& path) {
  std::string out;
  for (char c : path) out.push_back(foldPathChar(c));
  return out;
}

bool beneath(const std::string& path, const std::string& folder) {
  const std::string p = folded(path);
  const std::string f = folded(folder) + "/";
  return p.compare(0, f.size(), f) == 0;
}

// The first clashing pair in reading order: the smallest later index, then
// the smallest earlier one.
PayloadPathSetCheck pairwise(const std::vector<std::string>& set) {
  for (uint32_t later = 0; later < set.size(); ++later) {
    for (uint32_t earlier = 0; earlier < later; ++earlier) {
      if (folded(set[earlier]) == folded(set[later])) return {kPathSameFile, earlier, later};
      if (beneath(set[later], set[earlier])) return {kPathBelowAFile, earlier, later};
      if (beneath(set[earlier], set[later])) return {kPathAboveAnother, earlier, later};
    }
  }
  return {kNoPathClash, 0, 0};
}

TEST(PayloadPathSet, NamesTheFirstClashOfTheList) {
  const struct Case {
    std::vector<std::string> set;
    PayloadPathClash clash;
    uint32_t earlier, later;
  } cases[] = {
      {{}, kNoPathClash, 0, 0},
      {{"a"}, kNoPathClash, 0, 0},
      {{"a", "b", "c/d", "c/e", "ab/c", "a-b", "a.b/c"}, kNoPathClash, 0, 0},
      {{"readme.txt", "README.TXT"}, kPathSameFile, 0, 1},
      {{"x.exe", "a", "a/b"}, kPathBelowAFile, 1, 2},
      {{"a/b", "x.exe", "A"}, kPathAboveAnother, 0, 2},
      // The folder's paths are not next to it in byte order ("a-x" and "a.b"
      // come between "a" and "a/b").
      {{"a", "a-x", "a.b", "a/b"}, kPathBelowAFile, 0, 3},
      {{"a/b/c", "z", "a/b/d", "A/B"}, kPathAboveAnother, 0, 3},
      // The first clash in reading order wins over one further on.
      {{"q", "m/n", "m", "q"}, kPathAboveAnother, 1, 2},
      {{"m/n", "q", "Q", "m"}, kPathSameFile, 1, 2},
      {{"d/e/f", "d/x", "d/e", "d/E/f"}, kPathAboveAnother, 0, 2},
      {{"d/e", "d/x", "d/e/f/g", "d/e/f"}, kPathBelowAFile, 0, 2},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& path : c.set) shown += path + " ";
    SCOPED_TRACE(shown);
    const PayloadPathSetCheck found = check(c.set);
    EXPECT_EQ(c.clash, found.clash);
    if (c.clash == kNoPathClash) continue;
    EXPECT_EQ(c.earlier, found.earlier);
    EXPECT_EQ(c.later, found.later);
  }
}

// Small sets over a few names and letter cases, where clashes are common:
// the sorted scan finds exactly the pair a pairwise scan finds first.
TEST(PayloadPathSet, AgreesWithAPairwiseScan) {
  const char* const names[] = {"a", "A", "b", "a.b", "a-b"};
  uint32_t state = 12345;
  auto next = [&state](uint32_t below) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % below;
  };
  int clashes = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::string> set(1 + next(7));
    for (std::string& path : set) {
      const uint32_t depth = 1 + next(3);
      for (uint32_t d = 0; d < depth; ++d) path += (d > 0 ? "/" : "") + std::string(names[next(5)]);
    }
    const PayloadPathSetCheck expected = pairwise(set);
    const PayloadPathSetCheck found = check(set);
    std::string shown;
    for (const std::string& path : set) shown += path + " ";
    ASSERT_EQ(expected.clash, found.clash) << shown;
    if (expected.clash == kNoPathClash) continue;
    ++clashes;
    ASSERT_EQ(expected.earlier, found.earlier) << shown;
    ASSERT_EQ(expected.later, found.later) << shown;
  }
  // Both kinds of sets were met often.
  EXPECT_GT(clashes, 2000);
  EXPECT_LT(clashes, 18000);
}

// Ten thousand files, each beneath the previous one's folder, and a copy
// of the list in other letter cases: found without looking at every pair.
TEST(PayloadPathSet, LongListsStayCheap) {
  std::vector<std::string> set;
  for (int i = 0; i < 10000; ++i) set.push_back("f/" + std::to_string(i) + "/g");
  EXPECT_EQ(kNoPathClash, check(set).clash);
  set.push_back("F/9999/G");
  const PayloadPathSetCheck found = check(set);
  EXPECT_EQ(kPathSameFile, found.clash);
  EXPECT_EQ(9999u, found.earlier);
  EXPECT_EQ(10000u, found.later);
}

TEST(PayloadPath, OneRuleWithTheFaultNamed) {
  const struct Case {
    std::string path;
    PayloadPathFault fault;
  } cases[] = {
      {"bin/main.exe", kPathSound},
      {"", kPathEmpty},
      {std::string(149, 'a'), kPathTooLong},
      {std::string(100, 'a') + "/" + std::string(47, 'b'), kPathSound},  // 148: the longest
      {"c:x", kPathDrive},
      {"/x", kPathLeadingSeparator},
      {"a\\b", kPathBackslash},
      {"a?b", kPathForbiddenCharacter},
      {"caf\xE9", kPathNotAscii},
      {"a//b", kPathEmptyComponent},
      {"./a", kPathDotComponent},
      {"a/../b", kPathDotDotComponent},
      {"a/nul.txt", kPathBadComponent},
      {"a /b", kPathBadComponent},
      // A file name without room for its side name is longer than any path.
      {std::string(246, 'n'), kPathTooLong},
      // setup's journal at the top of the folder, in any case, also as a folder
      {"~qxsetup.jnl", kPathJournalName},
      {"~QxSetup.JNL/readme.txt", kPathJournalName},
      {"sub/~qxsetup.jnl", kPathSound},
      {"~qxsetup.jnl.txt", kPathSound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    const PayloadPathCheck found = checkPayloadPath(c.path);
    EXPECT_EQ(c.fault, found.fault);
  }
  // The refused character, by its place.
  const PayloadPathCheck character = checkPayloadPath("man/Algorithm::Diff.3pm.gz");
  EXPECT_EQ(kPathForbiddenCharacter, character.fault);
  EXPECT_EQ(13u, character.componentStart);
  EXPECT_EQ(1u, character.componentLength);
  const PayloadPathCheck component = checkPayloadPath("macros/aux/x.rmc");
  EXPECT_EQ(7u, component.componentStart);
  EXPECT_EQ(3u, component.componentLength);
  EXPECT_NE(nullptr, component.nameProblem);
}

}  // namespace
