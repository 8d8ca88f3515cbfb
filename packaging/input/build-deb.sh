#!/usr/bin/env bash
# Packs zelvan-input from the input methods the build wrote:
#   build-deb.sh INPUT_DIR PKG_DIR COPYRIGHT OUT.deb
# INPUT_DIR holds rime/ and fcitx5/ (szlc export), PKG_DIR the configured
# control and changelog; the tree is staged beside OUT. The copyright file takes its
# licence texts from the tutor's, which covers the same table.
set -euo pipefail
input=$1 pkg=$2 copyright=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
stage=${out%.deb}.stage
rm -rf "$stage"
doc=$stage/usr/share/doc/zelvan-input
install -D -m644 "$input/rime/zelvan.schema.yaml" "$stage/usr/share/rime-data/zelvan.schema.yaml"
install -D -m644 "$input/rime/zelvan.dict.yaml" "$stage/usr/share/rime-data/zelvan.dict.yaml"
install -D -m644 "$input/fcitx5/inputmethod/zelvan.conf" "$stage/usr/share/fcitx5/inputmethod/zelvan.conf"
install -D -m644 "$input/fcitx5/table/zelvan.main.dict" "$stage/usr/share/fcitx5/table/zelvan.main.dict"
install -d -m755 "$doc"
{
  cat "$copyright"
  echo
  # the licences the Files paragraph names, as the tutor's copyright states them
  names=$(sed -n 's/^License: //p' "$copyright" | head -n1 | sed 's/ and /\n/g')
  awk -v names="$names" 'BEGIN { RS = ""; ORS = "\n\n"; n = split(names, l, "\n"); for (i = 1; i <= n; i++) want[l[i]] = 1 }
    /^License: / { split($0, first, "\n"); sub(/^License: /, "", first[1]); if (first[1] in want) print }' \
    "$here/../copyright"
} | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' > "$doc/copyright"
chmod 644 "$doc/copyright"
gzip -9nc "$pkg/changelog" > "$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"

install -d -m755 "$stage/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed "/^Maintainer:/a Installed-Size: $size" "$pkg/control" > "$stage/DEBIAN/control"
(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -type d -exec chmod 755 {} +
dpkg-deb --root-owner-group -Zxz --build "$stage" "$out" >/dev/null
rm -rf "$stage"
