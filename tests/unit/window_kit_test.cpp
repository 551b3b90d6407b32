/*
 * Checks on the headless screen that WOPEN succeeds and draws its corner.
 */
#include <gtest/gtest.h>

#include "platform/window.h"
#include "support/headless.h"

using namespace kit;

TEST(WindowKit, OpensABorderedWindow) {
    test::Headless h;
    EXPECT_EQ(WOPEN(0, 0, 3, 79, 0, 78, 79), 1);
    EXPECT_EQ(test::char_at(0, 0), 0xDA);
}
