#!/usr/bin/env bash
# Fuzzes the help file reader, its pages and the help key for SECONDS (default 600): fuzz/run-help.sh [SECONDS [libFuzzer flags...]]
exec "$(dirname "$0")/run-target.sh" help "$@"
