#!/usr/bin/env bash
# The real 64-bit kbinstall under Wine, headless, in a fresh prefix made for
# this run and reused by the scenarios in order. Message boxes are real
# (Wine's "null" graphics driver); boxclicker.exe starts the program, reads
# each box from the box itself and presses its button.
#   kbinstall_wine.sh KBINSTALL64_EXE BOXCLICKER_EXE WORK_DIR
set -uo pipefail

exe=$1 clicker=$2 base=$3
caption=" Setup My IME "
layouts='HKLM\System\CurrentControlSet\Control\Keyboard Layouts'
preload='HKCU\Keyboard Layout\Preload'

fail() { echo "FAIL: $*" >&2; exit 1; }

# The ANSI code page must be 936 (GBK): run Wine in a Chinese locale.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 ||
    fail "cannot generate the zh_CN.UTF-8 locale (needs root and the locales package)"
fi
export LC_ALL=zh_CN.UTF-8
export WINEPREFIX=$base/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

w() { timeout 60 wine "$@"; }
# A query that fails is asked again before its failure counts: under load a
# `wine reg` query now and then failed where the same query a moment later
# gave the right answer (a value that is really absent fails every time).
reg_out() {
  local out status i
  for i in 1 2 3; do
    out=$(w reg "$@" 2>/dev/null) && { printf '%s\n' "$out" | iconv -f GBK -t UTF-8 | tr -d '\r'; return; }
    status=$?
    sleep 0.5
  done
  return "$status"
}

rm -rf "$base"
mkdir -p "$base/work"
trap 'wineserver -k >/dev/null 2>&1' EXIT
w wineboot -i >/dev/null 2>&1 || fail "wineboot did not finish"
w reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null || fail "reg add Graphics"
# Every real Windows has this key; a fresh Wine prefix does not.
w reg add "$layouts" /f >/dev/null || fail "reg add Keyboard Layouts"
# The desktop started by wineboot keeps the driver it found; restart this
# prefix's server so that the next programs come up on the null driver.
wineserver -k

sysdir=$WINEPREFIX/drive_c/windows/system32
work=$base/work
name="Zelvan 输入法"
printf 'module v1' >"$work/zlv.ime"
printf 'table v1' >"$work/zlv.mb"
printf '[ImePram]\r\nImeFile=zlv.ime\r\nMbFile=zlv.mb\r\nImeName=%s\r\n' \
  "$(printf '%s' "$name" | iconv -f UTF-8 -t GBK)" >"$work/setup.log"

# run ANSWERS ARGS...: runs kbinstall in the work directory under
# boxclicker, which answers its boxes in order (ANSWERS: ok, yes, no joined
# by commas, or - for none); what the boxes said goes to $boxes.
boxes=$base/boxes.txt
kbexe=$(winepath -w "$exe" 2>/dev/null)
run() {
  local answers=$1
  shift
  (cd "$work" && timeout 120 wine "$clicker" "$caption" "$answers" "$kbexe" "$@") >"$boxes" ||
    fail "kbinstall $* with answers $answers: $(cat "$boxes")"
}
expect_boxes() {
  local want
  want=$(printf '%s\n' "$@" "exit: 0")
  [ "$(cat "$boxes")" = "$want" ] || fail "boxes were:
$(cat "$boxes")
expected:
$want"
}
layout_ids() { reg_out query "$layouts" | grep -io 'Keyboard Layouts\\[0-9a-f]*$' | sed 's/.*\\//' | tr a-f A-F | sort; }
value_of() { reg_out query "$1" /v "$2" | sed -n "s/^    $2    REG_SZ    //p"; }
same_files() { cmp -s "$work/zlv.ime" "$sysdir/zlv.ime" && cmp -s "$work/zlv.mb" "$sysdir/zlv.mb"; }

echo "== without setup.log in the current directory: no box, ends by itself"
mv "$work/setup.log" "$base/setup.log"
run -
expect_boxes
mv "$base/setup.log" "$work/setup.log"
[ -e "$sysdir/zlv.ime" ] && fail "a module was copied"

echo "== two arguments: no box, ends by itself"
run - /inst now
expect_boxes
[ -e "$sysdir/zlv.ime" ] && fail "a module was copied"

echo "== no argument, not installed: installs"
run ok
expect_boxes "buttons: OK" "text: 安装成功。恭喜！"
same_files || fail "installed files differ from the sources"
ids=$(layout_ids)
[ "$(echo "$ids" | wc -w)" = 1 ] || fail "expected one layout key, have: $ids"
first=$ids
[ "$(value_of "$layouts\\$first" "Layout Text")" = "$name" ] || fail "layout text of $first"
[ "$(value_of "$layouts\\$first" "Ime File" | tr A-Z a-z)" = 'c:\windows\system32\zlv.ime' ] ||
  fail "ime file of $first"

echo "== setup.log naming files of the system directory: nothing removed, nothing registered"
# Wine's ImmInstallIMEA takes any file: only a layout registered under the
# name for a module of that file name makes a file in system32 ours.
cp "$work/setup.log" "$base/setup.log"
for f in notepad.exe write.exe; do
  [ -f "$sysdir/$f" ] || fail "no $f in the prefix's system directory"
  cp "$sysdir/$f" "$base/$f.kept" && cp "$sysdir/$f" "$work/$f"
done
system_files_kept() { cmp -s "$sysdir/notepad.exe" "$base/notepad.exe.kept" && cmp -s "$sysdir/write.exe" "$base/write.exe.kept"; }
printf '[ImePram]\r\nImeFile=notepad.exe\r\nMbFile=write.exe\r\nImeName=%s\r\n' \
  "$(printf '%s' "$name" | iconv -f UTF-8 -t GBK)" >"$work/setup.log"
for args in "" /uninst; do
  run ok $args
  expect_boxes "buttons: OK" "text: 未找到该输入法HKL，不能正常卸载。"
done
printf '[ImePram]\r\nImeFile=C:\\windows\\system32\\notepad.exe\r\nMbFile=C:\\windows\\system32\\write.exe\r\nImeName=x\r\n' \
  >"$work/setup.log"
for args in "" /uninst /inst; do
  run ok $args
  expect_boxes "buttons: OK" 'text: setup.log 中的 ImeFile 和 MbFile 只能是文件名，不能带路径或通配符。\r\n未作任何改动。'
done
system_files_kept || fail "a system file named in setup.log was changed"
[ "$(layout_ids)" = "$first" ] || fail "layout keys changed: $(layout_ids)"
mv "$base/setup.log" "$work/setup.log"
rm -f "$work/notepad.exe" "$work/write.exe"

echo "== /inst again, answered No: nothing changes"
printf 'module v2' >"$work/zlv.ime"
printf 'table v2' >"$work/zlv.mb"
run no,ok /inst
expect_boxes "buttons: YES NO" "text: 系统中已安装有该输入法。" "buttons: OK" "text: 安装已取消！"
[ "$(cat "$sysdir/zlv.ime")" = "module v1" ] || fail "module changed after No"
[ "$(layout_ids)" = "$first" ] || fail "layout keys changed after No"

echo "== /inst again, answered Yes: both files replaced and registered again"
run yes,ok /inst
expect_boxes "buttons: YES NO" "text: 系统中已安装有该输入法。" "buttons: OK" "text: 安装成功。恭喜！"
same_files || fail "files not replaced after Yes"
# Wine's ImmInstallIMEA hands out a new layout on every call.
ids=$(layout_ids)
[ "$(echo "$ids" | wc -w)" = 2 ] || fail "expected a second layout key, have: $ids"

echo "== /uninst with its layout in the preload list: the unload fails under Wine"
# Removal asks ImmInstallIMEA for the layout once more, and Wine then hands
# out the next number: put that id into the preload list. Wine's
# UnloadKeyboardLayout always fails, so removal stops after editing the list.
last=$(echo "$ids" | tail -n 1)
next=$(printf 'E%07X' $((0x${last:1} + 0x10000)))
w reg add "$preload" /v 2 /d "$next" /f >/dev/null || fail "reg add preload"
before_preload=$(reg_out query "$preload" /v 1)
run ok /uninst
expect_boxes "buttons: OK" "text: 卸载失败：注销输入法出错（右下角图标）"
[ "$(layout_ids | tail -n 1)" = "$next" ] || fail "Wine handed out $(layout_ids | tail -n 1), not $next"
reg_out query "$preload" /v 2 >/dev/null && fail "preload entry 2 still there"
[ "$(reg_out query "$preload" /v 1)" = "$before_preload" ] || fail "preload entry 1 changed"
same_files || fail "files touched by the failed removal"

echo "== no argument, installed: removes (its new layout is not preloaded)"
before=$(layout_ids)
run ok
expect_boxes "buttons: OK" "text: 卸载成功。"
[ -e "$sysdir/zlv.ime" ] || [ -e "$sysdir/zlv.mb" ] && fail "files left in the system directory"
# Only the key of the layout this removal got is deleted; the keys of the
# earlier calls stay.
[ "$(layout_ids)" = "$before" ] || fail "layout keys now: $(layout_ids); before: $before"

echo "== /uninst, nothing installed"
run ok /uninst
expect_boxes "buttons: OK" "text: 该输入法未安装或文件安装不全，不能正常卸载。"

echo "PASS"
