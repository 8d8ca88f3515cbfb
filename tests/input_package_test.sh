#!/usr/bin/env bash
# The package zelvan-input as `make deb` packs it:
#   input_package_test.sh SOURCE BUILD SCRATCH
# its fields, exactly the four input-method files where Rime and fcitx5 look
# (the bytes the build wrote), the documentation, and lintian.
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
rm -rf "$3"
mkdir -p "$3"
scratch=$(cd "$3" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

deb=$scratch/zelvan-input.deb
bash "$src/packaging/input/build-deb.sh" "$build/input" "$build/packaging/input" \
  "$src/packaging/input/copyright" "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zelvan-input ] || fail "package name $(field Package)"
[ "$(field Architecture)" = all ] || fail "architecture $(field Architecture)"
[ -z "$(field Depends)" ] || fail "depends on $(field Depends)"
suggests=$(field Suggests)
for want in 'fcitx5-table' 'ibus-rime' 'fcitx5-rime'; do
  grep -Eq "(^|[ ,|])$want([ ,|]|$)" <<<"$suggests" || fail "Suggests lacks $want: $suggests"
done

dpkg-deb -x "$deb" "$scratch/root"
listed=$(cd "$scratch/root" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
want="./usr/share/doc/zelvan-input/changelog.gz ./usr/share/doc/zelvan-input/copyright \
./usr/share/fcitx5/inputmethod/zelvan.conf ./usr/share/fcitx5/table/zelvan.main.dict \
./usr/share/rime-data/zelvan.dict.yaml ./usr/share/rime-data/zelvan.schema.yaml "
[ "$listed" = "$want" ] || fail "the package holds: $listed"
while read -r built installed; do
  cmp -s "$build/input/$built" "$scratch/root/usr/share/$installed" || fail "$installed is not the built $built"
done <<'LIST'
rime/zelvan.schema.yaml rime-data/zelvan.schema.yaml
rime/zelvan.dict.yaml rime-data/zelvan.dict.yaml
fcitx5/inputmethod/zelvan.conf fcitx5/inputmethod/zelvan.conf
fcitx5/table/zelvan.main.dict fcitx5/table/zelvan.main.dict
LIST
grep -q '^File=table/zelvan.main.dict$' "$scratch/root/usr/share/fcitx5/inputmethod/zelvan.conf" ||
  fail "zelvan.conf does not name its dictionary under fcitx5's data folder"
# every licence the copyright file names is stated in it
copyright=$scratch/root/usr/share/doc/zelvan-input/copyright
for name in $(sed -n 's/^License: //p' "$copyright" | head -n1 | sed 's/ and / /g'); do
  grep -q "^License: $name\$" "$copyright" || fail "copyright names $name without its text"
done

lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"
[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "zelvan-input: fields, files and lintian as expected"
