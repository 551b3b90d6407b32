#!/usr/bin/env bash
# The full kill series: Replace runs ended by SIGKILL or SIGQUIT at random
# moments, each followed by a new start and a second Replace run; prints
# how many files were cut short and whether each was named with its .SAV.
# Then undo runs ended by SIGKILL at random moments, each followed by a
# second undo; prints how many files were cut short and whether any was
# lost.
# Usage: tests/kill_run.sh [build dir, default build] [kills, default 50]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
DALK_KILLS=${2:-50} "$build/tests/dalk_pty_tests" --gtest_filter='Kills.NoByteIsLost'
DALK_UNDO_KILLS=${2:-50} "$build/tests/dalk_pty_tests" --gtest_filter='UndoKills.NoByteIsLost'
