#!/usr/bin/env bash
# Fuzzes the text-stream reader against its model for SECONDS (default 600): fuzz/run-text-stream.sh [SECONDS [libFuzzer flags...]]
exec "$(dirname "$0")/run-target.sh" text_stream "$@"
