// The unit binary: every test starts from a fresh program state, so that
// the tests pass run one by one, all together, shuffled or repeated.
#include <gtest/gtest.h>

#include "support/fresh_state.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new test::FreshState);
    return RUN_ALL_TESTS();
}
