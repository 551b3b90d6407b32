#!/usr/bin/env bash
# Fuzzes the file-name patterns and fnsplit for SECONDS (default 600): fuzz/run-patterns.sh [SECONDS [libFuzzer flags...]]
exec "$(dirname "$0")/run-target.sh" patterns "$@"
