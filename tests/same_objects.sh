#!/usr/bin/env bash
# Compares the program's objects with those compiled from its GB 2312
# copies, debug information aside, pairing them by their path under the
# target's object folder.
#   same_objects.sh LIST SCRATCH
# LIST: the program's objects, one a line, then the copies' objects.
set -euo pipefail
list=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch"
declare -A original copy
while read -r o; do
  [ -n "$o" ] || continue
  key=${o#*.dir/}
  if [[ $o == */gb_copies.dir/gb/* ]]; then copy[${key#gb/}]=$o; else original[$key]=$o; fi
done <"$list"
fail=0
for key in "${!original[@]}"; do
  if [ -z "${copy[$key]:-}" ]; then
    echo "FAIL: no copy compiled of $key"; fail=1; continue
  fi
  objcopy --strip-debug "${original[$key]}" "$scratch/a.o"
  objcopy --strip-debug "${copy[$key]}" "$scratch/b.o"
  if ! cmp -s "$scratch/a.o" "$scratch/b.o"; then
    echo "FAIL: $key differs when compiled from its GB 2312 copy"; fail=1
  fi
done
for key in "${!copy[@]}"; do
  [ -n "${original[$key]:-}" ] || { echo "FAIL: $key is not among the program's objects"; fail=1; }
done
echo "${#original[@]} objects compared"
exit $fail
