/*
 * Checks that VelkorVersion returns a string that is not empty.
 */
#include "base/version.h"

#include <gtest/gtest.h>

TEST(Version, IsSet) { EXPECT_STRNE(velkor::VelkorVersion(), ""); }
