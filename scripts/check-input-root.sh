#!/usr/bin/env bash
# Installs the built zelvan-input into a fresh Debian 12 root, with fcitx5
# and then with ibus-rime, and shows that each framework lists the input
# method by its own tools, without a desktop session:
#   fcitx5     fcitx5 on a private D-Bus session bus, asked for its input
#              methods (org.fcitx.Fcitx.Controller1.AvailableInputMethods)
#   ibus-rime  Rime's deployment tool (rime_deployer) on a user's Rime
#              folder (~/.config/ibus/rime) whose schema list adds zelvan,
#              as the README says to turn it on
#
#   check-input-root.sh BUILD_DIR [ROOT]
#
# ROOT (by default a new temporary folder) must not exist yet; it is removed
# at the end. Needs root, mmdebstrap and Debian's package registry, reached
# through this machine's own apt sources.
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  # Run in the new root by mmdebstrap's customize hook.
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends /tmp/zelvan-input.deb fcitx5 fcitx5-table dbus >/dev/null
  echo "== zelvan-input installed with fcitx5 $(dpkg-query -W -f='${Version}' fcitx5)"
  dpkg -L zelvan-input | grep -E '\.(yaml|conf|dict|bin)$'
  export HOME=/tmp/learner XDG_RUNTIME_DIR=/tmp/learner/run
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # D-Bus starts fcitx5 on the first call; it runs without a display.
  dbus-run-session -- bash -c '
    for i in $(seq 100); do
      if dbus-send --session --print-reply --dest=org.fcitx.Fcitx5 /controller \
           org.fcitx.Fcitx.Controller1.AvailableInputMethods >/tmp/ims.txt 2>/dev/null; then break; fi
      sleep 0.2
    done
    dbus-send --session --dest=org.fcitx.Fcitx5 /controller org.fcitx.Fcitx.Controller1.Exit || true' \
    >/tmp/fcitx5.log 2>&1 || true
  echo "== fcitx5 lists:"
  grep -A6 'string "zelvan"' /tmp/ims.txt || { echo "fcitx5 does not list zelvan" >&2; cat /tmp/fcitx5.log >&2; exit 1; }

  apt-get install -y -qq --no-install-recommends ibus-rime librime-bin >/dev/null
  echo "== ibus-rime $(dpkg-query -W -f='${Version}' ibus-rime) installed"
  rime=$HOME/.config/ibus/rime
  mkdir -p "$rime"
  printf 'patch:\n  schema_list/+:\n    - schema: zelvan\n' >"$rime/default.custom.yaml"
  # it fails on the schemas that librime-data lists and recommends but that
  # are not installed here; zelvan must not be among them
  start=$(date +%s%N)
  rime_deployer --build "$rime" /usr/share/rime-data "$rime/build" >/tmp/rime.log 2>&1 || true
  end=$(date +%s%N)
  if grep -q 'missing input schema: zelvan$' /tmp/rime.log; then cat /tmp/rime.log >&2; exit 1; fi
  echo "== Rime deployed the user folder in $(((end - start) / 1000000)) ms; its schema list:"
  sed -n '/^schema_list:/,/^[a-z]/p' "$rime/build/default.yaml" | grep -- '- schema:'
  grep -q -- '- schema: zelvan' "$rime/build/default.yaml" || { echo "Rime does not list zelvan" >&2; exit 1; }
  echo "== deployed: $(cd "$rime/build" && ls zelvan.* | tr '\n' ' ')"
  [ -f "$rime/build/zelvan.table.bin" ] && [ -f "$rime/build/zelvan.prism.bin" ] ||
    { echo "zelvan was not deployed" >&2; exit 1; }
  exit 0
fi

build=$(cd "${1:?usage: check-input-root.sh BUILD_DIR [ROOT]}" && pwd)
deb=$(ls "$build"/zelvan-input_*_all.deb 2>/dev/null | tail -n1)
[ -f "$deb" ] || { echo "check-input-root: no zelvan-input package in $build (make deb)" >&2; exit 1; }
root=${2:-$(mktemp -d)/root}
[ ! -e "$root" ] || { echo "check-input-root: $root exists" >&2; exit 1; }
command -v mmdebstrap >/dev/null || { echo "check-input-root: needs mmdebstrap" >&2; exit 1; }
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sources+=("$f")
done
trap 'rm -rf "$root"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
mmdebstrap --variant=apt --include=ca-certificates \
  --customize-hook="copy-in $here/check-input-root.sh /tmp" \
  --customize-hook="upload $deb /tmp/zelvan-input.deb" \
  --customize-hook='chroot "$1" bash /tmp/check-input-root.sh --inside' \
  bookworm "$root" "${sources[@]}"
echo "check-input-root: zelvan-input is listed by fcitx5 and by Rime in a fresh Debian 12 root"
