/*
 * Checks a text cache that runs a given function until it returns something non-empty and then
 * keeps that answer, also when several threads ask first at once.
 */
#include "uninstaller/util/paths/cached_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace orvex::util;

namespace {

TEST(CachedText, EmptyAnswerIsNotKeptAndTheNextCallAsksAgain) {
  CachedText cache;
  int calls = 0;
  std::wstring answer;
  // Captures by reference, so later changes to answer reach the function.
  auto compute = [&] {
    ++calls;
    return answer;
  };
  EXPECT_EQ(cache.Get(compute), L"");
  EXPECT_EQ(cache.Get(compute), L"");
  EXPECT_EQ(calls, 2);
  answer = L"/first";
  EXPECT_EQ(cache.Get(compute), L"/first");
  answer = L"/second";
  EXPECT_EQ(cache.Get(compute), L"/first");
  // Two empty answers and "/first" make three calls; the fourth Get was served from the cache.
  EXPECT_EQ(calls, 3);
}

TEST(CachedText, RacingFirstCallsComputeOnceAndAllSeeTheSameText) {
  CachedText cache;
  std::atomic<int> calls{0};
  std::atomic<bool> go{false};
  std::vector<std::wstring> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // The threads wait for go so that their first calls overlap. The count is part of the text, so
    // a second computation would show.
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = cache.Get([&] {
        ++calls;
        return std::wstring(L"/opt/orvex/") + std::to_wstring(calls.load());
      });
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
  for (const std::wstring& s : seen) EXPECT_EQ(s, L"/opt/orvex/1");
}

}  // namespace
