#!/usr/bin/env bash
# The tutor installed as a learner's machine gets it, and the class server
# as a school's gets it:
#   install_test.sh tree BUILD SCRATCH  cmake --install under DESTDIR with another
#                                       prefix: the layout, the man pages against
#                                       --help, the desktop entry, the launcher, and
#                                       the installed tutor on its installed data;
#                                       an unbuilt tree refuses to install; the
#                                       server's component staged on its own
#   install_test.sh deb BUILD SCRATCH   one CPack run: the packages' fields and
#                                       layout, the tutor and the class server
#                                       run from the unpacked trees, and lintian
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
rm -rf "$3"
mkdir -p "$3"
scratch=$(cd "$3" && pwd)
sys_path=/usr/local/bin:/usr/bin:/bin   # no data of the tutor on it

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# What a learner does in a fresh working directory: the title screen, the
# name entry (Enter registers a blank name), the menu on its first heading,
# Left to the exit heading, where Enter saves the record and ends. Before
# each key the screen text goes to DIR.STEP, beside the working directory.
learner_keys() {   # DIR
  echo "<text:$1.title>x<text:$1.name><enter><text:$1.menu><left><text:$1.exit><enter>"
}
check_learner_run() {   # WHAT DIR STATUS, the screens in DIR.STEP
  local what=$1 dir=$2 status=$3 step want
  [ "$status" -eq 0 ] || fail "$what: exit status $status"
  while IFS='|' read -r step want; do   # selected heading: white on blue
    grep -qP "$want" "$dir.$step" 2>/dev/null || fail "$what: the $step screen lacks $want"
  done <<'EOF'
title|按任意键继续
name|新用户的姓名
menu|\t15\t1\t教程$
exit|\t15\t1\t退出$
EOF
  [ "$(stat -c %s "$dir/user.tst" 2>/dev/null)" = 31 ] || fail "$what: no one-record user.tst in $dir"
}

# tutor from its installed place in a fresh directory, nothing on PATH.
run_installed() {   # WHAT BIN
  local what=$1 bin=$2 dir="$scratch/learner $1" status=0
  mkdir -p "$dir"
  (cd "$dir" && PATH=$sys_path "$bin" --headless --keys "$(learner_keys "$dir")") || status=$?
  check_learner_run "$what" "$dir" "$status"
}

png_size() {   # width x height from the IHDR chunk
  local w h
  w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
  echo "${w}x$h"
}

# Everything an install holds, under ROOT (the prefix inside a staging tree).
check_layout() {   # ROOT
  local root=$1 f n
  [ "$(ls "$root/bin" | tr '\n' ' ')" = "szlc tutor zelvan-tutor " ] ||
    fail "bin/ holds: $(ls "$root/bin" | tr '\n' ' ')"
  for f in "$build"/data/*; do
    cmp -s "$f" "$root/share/zelvan-tutor/${f##*/}" || fail "data file ${f##*/} not installed"
  done
  for f in kbinstall32.exe kbinstall64.exe; do
    cmp -s "$build/bin/$f" "$root/share/zelvan-tutor/windows/$f" || fail "windows/$f missing"
  done
  for f in copyright sources.txt changelog.gz zelvan-chart.png zelvan-chart.svg tutorial.txt; do
    [ -s "$root/share/doc/zelvan-tutor/$f" ] || fail "doc/$f missing"
  done
  for f in tutor szlc zelvan-tutor; do
    zcat "$root/share/man/man1/$f.1.gz" 2>/dev/null | grep -q '^\.TH' || fail "man page $f.1.gz missing"
  done
  [ -f "$root/share/applications/zelvan-tutor.desktop" ] || fail "desktop entry missing"
  for n in 16 32 48 64 128 256; do
    f="$root/share/icons/hicolor/${n}x$n/apps/zelvan-tutor.png"
    [ -f "$f" ] && [ "$(png_size "$f")" = "${n}x$n" ] || fail "icon ${n}x$n missing or of another size"
  done
}

# The class server as its package lays it out, under ROOT (the prefix) and
# SYSTEM (where /lib is): the program, its browser edition, man page, unit.
server_built() { [ -x "$build/bin/zelvan-server" ]; }
check_server_layout() {   # ROOT SYSTEM
  local root=$1 system=$2 f
  [ -x "$root/bin/zelvan-server" ] || fail "server: no bin/zelvan-server"
  for f in "$build"/web/*; do
    cmp -s "$f" "$root/share/zelvan-server/web/${f##*/}" || fail "server: web/${f##*/} not installed"
  done
  zcat "$root/share/man/man1/zelvan-server.1.gz" 2>/dev/null | grep -q '^\.TH ZELVAN-SERVER' || fail "server: no man page"
  for f in copyright changelog.gz; do
    [ -s "$root/share/doc/zelvan-server/$f" ] || fail "server: doc/$f missing"
  done
  grep -q '^ExecStart=/usr/bin/zelvan-server ' "$system/lib/systemd/system/zelvan-server.service" 2>/dev/null ||
    fail "server: no systemd unit"
}
# The installed server serves its installed browser edition.
run_server() {   # WHAT BIN
  local what=$1 bin=$2 data="$scratch/server $1" port="" pid answer
  "$bin" --data "$data" --port 0 >"$data.out" 2>"$data.log" &
  pid=$!
  for _ in $(seq 50); do
    port=$(grep -o '127\.0\.0\.1:[0-9]*' "$data.out" 2>/dev/null | cut -d: -f2 || true)
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -n "$port" ] && exec 3<>"/dev/tcp/127.0.0.1/$port"; then
    printf 'GET / HTTP/1.0\r\n\r\n' >&3
    answer=$(cat <&3)
    exec 3<&-
    grep -q '^HTTP/1.1 200' <<<"$answer" && grep -q 'tutor.wasm' <<<"$answer" ||
      fail "server, $what: / is not the browser edition: $(head -n 1 <<<"$answer")"
  else
    fail "server, $what: did not start: $(cat "$data.log")"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" || [ $? -eq 143 ] || true
}

if [ "$mode" = tree ]; then
  stage="$scratch/stage root"
  prefix="/opt/zelvan tutor"
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" --component tutor >/dev/null
  root=$stage$prefix
  check_layout "$root"

  # The class server, staged on its own: its layout, its man page, and the
  # browser edition it finds where it is installed.
  if server_built; then
    sstage="$scratch/server stage"
    DESTDIR=$sstage cmake --install "$build" --prefix "$prefix" --component server >/dev/null ||
      fail "the server's install (make web first)"
    check_server_layout "$sstage$prefix" "$sstage"
    run_server installed "$sstage$prefix/bin/zelvan-server"
  fi

  # The man pages are the programs' --help, word for word.
  for prog in tutor szlc zelvan-server; do
    [ "$prog" != zelvan-server ] || server_built || continue
    at=$root
    [ "$prog" != zelvan-server ] || at=$sstage$prefix
    diff <("$at/bin/$prog" --help | tail -n +2) \
         <(zcat "$at/share/man/man1/$prog.1.gz" | sed -n '/^\.nf$/,/^\.fi$/p' | sed '1d;$d' |
           sed 's/^\.sp$//; s/\\-/-/g; s/\\&//g; s/\\e/\\/g') ||
      fail "man page $prog.1 differs from $prog --help"
  done

  desktop="$root/share/applications/zelvan-tutor.desktop"
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  grep -q '^Categories=Education;' "$desktop" || fail "desktop entry not in Education"

  run_installed installed "$root/bin/tutor"

  # A tree whose Windows installer is not built installs nothing and says why.
  unbuilt="$scratch/unbuilt"
  cmake -S "$(dirname "$0")/.." -B "$unbuilt" >/dev/null
  status=0
  out=$(DESTDIR="$scratch/unbuilt stage" cmake --install "$unbuilt" --component tutor 2>&1) || status=$?
  [ "$status" -ne 0 ] && tr -s ' \n' ' ' <<<"$out" | grep -q 'kbinstall32\.exe is missing: ' && [ ! -e "$scratch/unbuilt stage" ] ||
    fail "an install without the Windows installer (status $status): $out"
  # A font along PATH comes before the installed one (this one is damaged).
  mkdir -p "$scratch/on path" "$scratch/cwd"
  printf x >"$scratch/on path/X-RESTA.dat"
  out=$(cd "$scratch/cwd" && PATH="$scratch/on path:$sys_path" "$root/bin/tutor" --headless --keys x) && status=0 || status=$?
  [ "$status" -eq 1 ] && grep -q "damaged: $scratch/on path/X-RESTA.dat" <<<"$out" ||
    fail "font on PATH not taken before the installed one (status $status): $out"

  # The tutorial's first page from help.hlp of the working directory, else
  # from the installed one.
  for own in no yes; do
    dir="$scratch/help $own" status=0
    mkdir -p "$dir"
    want='欢迎使用 Velmora'
    if [ "$own" = yes ]; then
      printf '#0OUR OWN PAGE\r\n^#1^' >"$dir/help.hlp"
      want='OUR OWN PAGE'
    fi
    (cd "$dir" && PATH=$sys_path "$root/bin/tutor" --headless \
       --keys "x<enter><down><enter><text:$dir.page><esc><esc><left><enter>") || status=$?
    [ "$status" -eq 0 ] && grep -q "$want" "$dir.page" || fail "help.hlp (own: $own): no \"$want\""
  done

  # The desktop entry's command (or a link to the launcher), with options
  # passed through, runs in the learner's folder: XDG_DATA_HOME when it is
  # absolute, else ~/.local/share. Lines: what|XDG_DATA_HOME|HOME|command|folder.
  exec_cmd=$(sed -n 's/^Exec=//p' "$desktop")
  ln -s "$root/bin/zelvan-tutor" "$scratch/zt-link"
  while IFS='|' read -r what xdg home cmd want; do
    home=$scratch/$home want=$scratch/$want status=0
    case $xdg in "" | relative) ;; *) xdg=$scratch/$xdg ;; esac
    (cd "$scratch" && env -u XDG_DATA_HOME ${xdg:+"XDG_DATA_HOME=$xdg"} HOME="$home" \
       PATH="$root/bin:$sys_path" "${cmd:-$exec_cmd}" --headless --keys "$(learner_keys "$want")") ||
      status=$?
    check_learner_run "launcher, $what" "$want" "$status"
  done <<EOF
XDG_DATA_HOME set|xdg data "it's"|home||xdg data "it's"/zelvan-tutor
XDG_DATA_HOME unset||home a||home a/.local/share/zelvan-tutor
XDG_DATA_HOME relative|relative|home b||home b/.local/share/zelvan-tutor
through a link||home c|$scratch/zt-link|home c/.local/share/zelvan-tutor
EOF

elif [ "$mode" = deb ]; then
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" ||
    { cat "$scratch/cpack.log"; fail "cpack"; exit 1; }
  want=1
  server_built && want=2
  debs=("$scratch"/pkg/*.deb)
  [ ${#debs[@]} -eq "$want" ] || { fail "cpack made ${#debs[@]} packages, not $want"; exit 1; }
  deb=$(ls "$scratch"/pkg/zelvan-tutor_*.deb)
  echo "package: $deb"
  dpkg-deb -f "$deb" Package Version Section Depends
  [ "$(dpkg-deb -f "$deb" Package)" = zelvan-tutor ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Section)" = education ] || fail "section"
  dpkg-deb -f "$deb" Depends | grep -Eq '(^|, )libsdl2-2\.0-0( |,|$)' || fail "no dependency on the SDL2 runtime"

  dpkg -x "$deb" "$scratch/root"
  check_layout "$scratch/root/usr"
  run_installed unpacked "$scratch/root/usr/bin/tutor"

  lintian --fail-on error "$deb" || fail "lintian reports errors"

  if server_built; then
    sdeb=$(ls "$scratch"/pkg/zelvan-server_*.deb)
    echo "package: $sdeb"
    dpkg-deb -f "$sdeb" Package Version Section Depends
    [ "$(dpkg-deb -f "$sdeb" Section)" = education ] || fail "server: section"
    for dep in adduser libcpp-httplib0.11 libpq5 libsodium23 libsqlite3-0; do
      dpkg-deb -f "$sdeb" Depends | grep -Eq "(^|, )$dep( |,|$)" || fail "server: no dependency on $dep"
    done
    dpkg-deb -e "$sdeb" "$scratch/server-control"
    grep -q 'adduser --system' "$scratch/server-control/postinst" || fail "server: postinst makes no account"
    dpkg -x "$sdeb" "$scratch/server-root"
    check_server_layout "$scratch/server-root/usr" "$scratch/server-root"
    run_server unpacked "$scratch/server-root/usr/bin/zelvan-server"
    lintian --fail-on error "$sdeb" || fail "lintian reports errors in the server's package"
  fi
else
  echo "usage: install_test.sh tree|deb BUILD SCRATCH" >&2
  exit 2
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "install_test $mode: all checks passed"
