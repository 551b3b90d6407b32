// A sanitizer report of the program under test fails the test that ran it.
#include <gtest/gtest.h>

#include "pty/pty_harness.h"

namespace {

void fail_test(const std::string& report) { ADD_FAILURE() << "sanitizer report of the program:\n" << report; }

const bool hooked = (pty::sanitizer_report_hook = fail_test, true);

}  // namespace
