#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs
# each for SECONDS seconds (default 10), so that every target keeps building
# and passing. Usage: fuzz/run_all.sh [SECONDS]
# Each target's corpus grows in BUILD/corpus/<target> from run to run; a
# finding stops the script with the target's exit code and leaves the input
# that caused it in BUILD/findings/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-10}"
build="${TAPESTRY_FUZZ_BUILD_DIR:-$here/build-fuzz}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAPESTRY_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

mkdir -p "$build/findings"
shopt -s nullglob
targets=("$build"/fuzz_*)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets were built" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  [[ -x "$target" && -f "$target" ]] || continue
  name="$(basename "$target")"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name: $seconds s"
  "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "$corpus" \
    2>"$build/$name.log" || { tail -n 40 "$build/$name.log" >&2; exit 1; }
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$build/$name.log" | sed 's/^/   /'
done
