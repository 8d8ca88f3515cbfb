#!/usr/bin/env bash
# The tutor beside two other typing tutors on this machine, as whole
# processes in alternating runs: headless against Debian's gtypist (a
# terminal tutor, to its first lesson and out), in a window against TIPP10
# (a Qt tutor, start until it has settled) on a virtual X server. Prints the
# medians and the tutor's ratios to the peer as a Markdown table.
#
#   scripts/measure-peers.sh [BUILD [RUNS]]      (defaults: build, 11)
#
# Installs gtypist, tipp10 and xvfb when they are missing (root or sudo).
# Figures: CPU is user + system time of all threads (zlv_measure); memory is
# the peak resident set; a window has settled when it used under 1 % of a
# CPU for 400 ms.
set -euo pipefail
build=${1:-build}
runs=${2:-11}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/bin"
data="$top/$build/data"

. "$top/scripts/lib/packages.sh"
zlv_install measure-peers gtypist tipp10 xvfb
for f in "$bin/tutor" "$bin/zlv_measure" "$bin/bench_window" "$data/X-RESTA.dat"; do
  [ -e "$f" ] || { echo "measure-peers: $f missing; run make build first" >&2; exit 1; }
done

work=$(mktemp -d)
xpid=""
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xpid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "measure-peers: Xvfb did not start" >&2; exit 1; }
display=":$(head -n1 "$work/display")"

mkdir -p "$work/home" "$work/run"
chmod 700 "$work/home"
printf 'B:Lesson 1\nT:The first lesson.\nX:\n' >"$work/first.typ"
for n in 1000 1000000; do
  awk -v n=$n 'BEGIN { for (i = 0; i < n; i++) { printf "%c", 97 + i % 26; if (i % 100 == 99) print "" } }' \
    >"$work/$n.keys"
done

measure() {   # NAME ZLV_MEASURE-ARGS...: one run, its line appended to NAME
  local name=$1
  shift
  "$bin/zlv_measure" "$@" >>"$work/$name.txt" || echo "measure-peers: $name failed" >&2
}
tutor_env=(--dir "$work/run" --env "PATH=$data:/usr/bin:/bin")
window_env=(--env "DISPLAY=$display" --env "HOME=$work/home" --env "XDG_RUNTIME_DIR=$work/home")
one_round() {
  measure tutor-headless "${tutor_env[@]}" -- "$bin/tutor" --headless --keys "<close>"
  measure gtypist --dir "$work" --env TERM=xterm --tty '\r' -- gtypist -S -q "$work/first.typ"
  measure tutor-window --settle 400 "${tutor_env[@]}" "${window_env[@]}" -- "$bin/tutor"
  measure tipp10 --settle 400 "${window_env[@]}" -- tipp10
  measure tutor-window-opengl --settle 400 "${tutor_env[@]}" "${window_env[@]}" --env SDL_RENDER_DRIVER=opengl \
    -- "$bin/tutor"
  measure tutor-thousand-keys "${tutor_env[@]}" -- "$bin/tutor" --headless --keys-file "$work/1000.keys"
  measure tutor-million-keys "${tutor_env[@]}" -- "$bin/tutor" --headless --keys-file "$work/1000000.keys"
}
one_round   # warm-up: caches, and TIPP10's first-run files; not counted
rm -f "$work"/*.txt
for _ in $(seq "$runs"); do one_round; done

# One key in the window (the composer's keystroke and the present), on the same X server.
SDL_VIDEODRIVER=x11 DISPLAY=$display "$bin/bench_window" --benchmark_filter=WindowKey \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null \
  | awk -F, '/_median"/ { print "cpu_ms=" $4 / 2 / 1e6 }' >"$work/key.txt"

median() {    # NAME FIELD: the median of FIELD=VALUE over NAME's runs
  sed -n "s/.*$2=\([0-9.]*\).*/\1/p" "$work/$1.txt" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2];
                              else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }
ms() { awk -v v="$1" 'BEGIN { printf "%.2f ms", v }'; }
mib() { awk -v v="$1" 'BEGIN { printf "%.1f MiB", v / 1024 }'; }
row() { printf '| %s | %s | %s | %s |\n' "$1" "$2" "$3" "$4"; }

th=$(median tutor-headless cpu_ms) gh=$(median gtypist cpu_ms)
tm=$(median tutor-headless peak_kib) gm=$(median gtypist peak_kib)
tw=$(median tutor-window cpu_ms) pw=$(median tipp10 cpu_ms)
twm=$(median tutor-window peak_kib) pwm=$(median tipp10 peak_kib)
twt=$(median tutor-window threads) pwt=$(median tipp10 threads)
gw=$(median tutor-window-opengl cpu_ms) gwm=$(median tutor-window-opengl peak_kib)
gwt=$(median tutor-window-opengl threads)
mm=$(median tutor-million-keys peak_kib) tk=$(median tutor-thousand-keys peak_kib)
key=$(sed -n 's/cpu_ms=//p' "$work/key.txt")

echo "Medians of $runs alternating runs; ratio = tutor / peer."
echo
row figure tutor peer ratio
row --- --- --- ---
row "headless start to title and out, CPU" "$(ms "$th")" "gtypist to its first lesson and out: $(ms "$gh")" "$(ratio "$th" "$gh")"
row "peak memory headless" "$(mib "$tm")" "gtypist $(mib "$gm")" "$(ratio "$tm" "$gm")"
row "window start to settled, CPU" "$(ms "$tw")" "TIPP10 $(ms "$pw")" "$(ratio "$tw" "$pw")"
row "window memory, threads" "$(mib "$twm"), $twt" "TIPP10 $(mib "$pwm"), $pwt" "$(ratio "$twm" "$pwm")"
row "the window with SDL_RENDER_DRIVER=opengl" "$(ms "$gw"), $(mib "$gwm"), $gwt threads" "" \
  "$(ratio "$gw" "$pw"), $(ratio "$gwm" "$pwm")"
row "one key in the window (VGA prompt bar), CPU" "$(awk -v v="${key:-0}" 'BEGIN { printf "%.3f ms", v }')" "" ""
row "headless peak memory, a million-key script" "$(mib "$mm")" "a thousand keys: $(mib "$tk")" \
  "$(ratio "$mm" "$tk")"
echo
echo "Shared libraries of the tutor (ldd): $(ldd "$bin/tutor" | wc -l), SDL among them: $(ldd "$bin/tutor" | grep -c SDL || true)"
