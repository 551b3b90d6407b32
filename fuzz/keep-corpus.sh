#!/usr/bin/env bash
# Chooses the inputs kept in fuzz/corpus/NAME, which the tests run with the
# seeds, from the corpus that fuzz/run-target.sh NAME has grown in
# build-fuzz/corpus/NAME: at most COUNT of them (default 48), each in turn
# the one that reaches the most edges of the code, then the most features
# (an edge with a count of how often it was taken), that the seeds and the
# inputs chosen before it do not (of two that add as many, the smaller),
# none larger than MAX_BYTES (default 4096). Usage:
# fuzz/keep-corpus.sh NAME [COUNT [MAX_BYTES]]
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: fuzz/keep-corpus.sh NAME [COUNT [MAX_BYTES]]}
count=${2:-48}
max_bytes=${3:-4096}
build=$PWD/build-fuzz
grown=$build/corpus/$name
seeds=$PWD/fuzz/seeds/$name
if [[ ! -x $build/fuzz/fuzz_$name || ! -d $grown ]]; then
    echo "no grown corpus: run fuzz/run-target.sh $name first" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A merge into an empty directory tells, in its control file, the features
# each input reaches: the seeds' first, then the grown corpus's.
mkdir "$work/merged"
"$build/fuzz/fuzz_$name" -merge=1 -merge_control_file="$work/control" -timeout=10 \
    -rss_limit_mb=2048 "$work/merged" "$seeds" "$grown" >"$work/merge.log" 2>&1 ||
    { cat "$work/merge.log" >&2; exit 1; }

# The control file: the number of files, the number in the first directory,
# the files, then for each file "STARTED i size" and "FT i features...";
# a feature of an edge's count is the edge's number times 8 plus a bucket.
awk -v count="$count" -v max_bytes="$max_bytes" -v seeds="$seeds/" '
    NR == 1 { files = $1; next }
    NR == 2 { next }
    NR <= files + 2 { path[NR - 3] = $0; next }
    $1 == "STARTED" { size[$2] = $3 }
    $1 == "FT" { ft[$2] = ""; for (k = 3; k <= NF; ++k) ft[$2] = ft[$2] " " $k }
    END {
        for (i = 0; i < files; ++i) {
            if (index(path[i], seeds) != 1) continue
            n = split(ft[i], f, " ")
            for (k = 1; k <= n; ++k) { have[f[k]] = 1; edge[int(f[k] / 8)] = 1 }
        }
        for (chosen = 0; chosen < count; ++chosen) {
            best = -1
            for (i = 0; i < files; ++i) {
                if (index(path[i], seeds) == 1 || taken[i] || size[i] > max_bytes) continue
                n = split(ft[i], f, " ")
                gain = 0
                for (k = 1; k <= n; ++k) {
                    if (!(f[k] in have)) ++gain
                    if (!(int(f[k] / 8) in edge) && !(int(f[k] / 8) in counted)) { counted[int(f[k] / 8)] = 1; gain += 100000 }
                }
                delete counted
                if (gain > 0 && (best < 0 || gain > best_gain || (gain == best_gain && size[i] < size[best]))) {
                    best = i
                    best_gain = gain
                }
            }
            if (best < 0) break
            taken[best] = 1
            n = split(ft[best], f, " ")
            for (k = 1; k <= n; ++k) { have[f[k]] = 1; edge[int(f[k] / 8)] = 1 }
            print path[best]
        }
    }' "$work/control" >"$work/chosen"

kept=fuzz/corpus/$name
rm -rf "$kept"
mkdir -p "$kept"
while IFS= read -r file; do cp "$file" "$kept/"; done <"$work/chosen"
echo "$kept: $(wc -l <"$work/chosen") inputs, $(cat "$kept"/* | wc -c) bytes"
