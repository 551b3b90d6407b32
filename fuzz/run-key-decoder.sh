#!/usr/bin/env bash
# Fuzzes the key decoder (bytes and time steps) for SECONDS (default 600): fuzz/run-key-decoder.sh [SECONDS [libFuzzer flags...]]
exec "$(dirname "$0")/run-target.sh" key_decoder "$@"
