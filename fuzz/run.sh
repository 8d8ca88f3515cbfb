#!/usr/bin/env bash
# Runs one fuzz target for FUZZ_SECONDS (default 30) from its seeds and the
# corpus it grew before; a crash leaves its input in artifacts/ and fails.
#   run.sh FUZZER TREE SEEDS [libFuzzer options...]
set -euo pipefail
fuzzer=$1 tree=$2 seeds=$3
shift 3
name=$(basename "$fuzzer")
corpus="$tree/corpus/$name"
mkdir -p "$corpus" "$tree/artifacts"
exec "$fuzzer" -max_total_time="${FUZZ_SECONDS:-30}" -timeout=30 -print_final_stats=1 -close_fd_mask=3 \
  -artifact_prefix="$tree/artifacts/$name-" "$@" "$corpus" "$seeds"
