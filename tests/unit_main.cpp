// The unit binary: every test starts from a fresh program state, so that
// the tests pass run one by one, all together, shuffled or repeated. The
// runs that the tests make keep their undo journal in a state folder of
// the binary's own, removed at its end, never in the user's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/fresh_state.h"
#include "support/host_files.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new test::FreshState);
    test::ScratchDir state("dalk-unit-state-");
    setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    return RUN_ALL_TESTS();
}
