#!/usr/bin/env bash
# Fuzzes the parameter form with key codes for SECONDS (default 600): fuzz/run-form.sh [SECONDS [libFuzzer flags...]]
exec "$(dirname "$0")/run-target.sh" form "$@"
