// Every test of the unit binary starts from the program's state as at
// start-up, whatever ran before it and in whatever order: the kit, help,
// the run parameters and counters, the engine's walk and buffers, the
// notices. Installed by the unit binary's main (tests/unit_main.cpp).
#pragma once

#include <gtest/gtest.h>

namespace test {

class FreshState : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override;
};

// What FreshState does before each test.
void reset_program_state();

}  // namespace test
