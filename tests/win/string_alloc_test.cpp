// The string helpers report what cannot be held with false, never with an exception: the stub has
// no exception support, so a string that cannot grow would end it.
#include "base/string_alloc.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(StringAlloc, GrowsAndAssigns) {
  std::string text = "ab";
  ASSERT_TRUE(TryResize(text, 70000));
  EXPECT_EQ(text.size(), 70000u);
  EXPECT_EQ(text.substr(0, 2), "ab");
  EXPECT_EQ(text.find_first_not_of('\0', 2), std::string::npos) << "new bytes are zero";
  ASSERT_TRUE(TryResize(text, 1));
  EXPECT_EQ(text, "a");

  const std::string source(100000, 'x');
  ASSERT_TRUE(TryAssign(text, source.data(), source.size()));
  EXPECT_EQ(text, source);
  ASSERT_TRUE(TryAssign(text, "", 0));
  EXPECT_EQ(text, "");
}

TEST(StringAlloc, WhatCannotBeHeldLeavesTheStringAlone) {
  const std::string before = "unchanged";
  struct Case {
    const char* name;
    std::size_t size;
  };
  // The largest size a string may have passes the length check but no heap has that much; one
  // more fails the length check.
  const Case cases[] = {{"no memory for it", before.max_size()},
                        {"beyond the longest string", before.max_size() + 1},
                        {"largest size", static_cast<std::size_t>(-1)}};
  for (const Case& c : cases) {
    std::string text = before;
    EXPECT_FALSE(TryResize(text, c.size)) << c.name;
    EXPECT_EQ(text, before) << c.name;
    // Nothing is read from the source when the size cannot be held.
    EXPECT_FALSE(TryAssign(text, "x", c.size)) << c.name;
    EXPECT_EQ(text, before) << c.name;
  }
  // Afterwards the heap serves as before.
  std::string text = before;
  EXPECT_TRUE(TryResize(text, 1 << 20));
}

}  // namespace
}  // namespace velkor
