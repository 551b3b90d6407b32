#!/usr/bin/env bash
# Builds one fuzz target in the clang tree build-fuzz/ and runs it for a
# bounded time on its corpus build-fuzz/corpus/NAME (seeded from
# fuzz/seeds/NAME). Crashes, hangs and sanitizer reports are written to
# build-fuzz/artifacts/NAME/. Usage: fuzz/run-target.sh NAME [SECONDS [libFuzzer flags...]]
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: fuzz/run-target.sh NAME [SECONDS [libFuzzer flags...]]}
seconds=${2:-600}
shift $(($# < 2 ? $# : 2))

command -v clang++ >/dev/null || { echo "fuzzing needs clang: apt-get install -y clang" >&2; exit 1; }
build=$PWD/build-fuzz
mkdir -p "$build"
# Several targets may be started at once: one build of the tree at a time.
(
    flock 9
    cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DDALK_FUZZ=ON -DDALK_LTO=OFF >/dev/null
    cmake --build "$build" --target "fuzz_$name"
) 9>"$build/.build-lock"

# Absolute paths: a target works in a scratch directory of its own.
corpus=$build/corpus/$name
artifacts=$build/artifacts/$name
mkdir -p "$corpus" "$artifacts"
cp -n fuzz/seeds/"$name"/* "$corpus"/
exec "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$corpus"
