#!/bin/sh
# scripts/desktop-entry.sh: the menu entry and icon land under XDG_DATA_HOME (or
# ~/.local/share), a second run leaves the same two files and nothing else, and the entry's
# Exec line reads back as the path of run.sh even when the clone's path holds a blank, a
# quote, a dollar, a backslash or a percent sign.
# usage: desktop_entry_test.sh SOURCE_DIR
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone="$work/my clone \$x\"y\\z%1"
mkdir -p "$clone/scripts" "$clone/share"
cp "$src/scripts/desktop-entry.sh" "$clone/scripts/"
cp "$src/share/zelmail.svg" "$clone/share/"

check() {  # data-folder
  entry=$1/applications/zelmail.desktop
  [ -f "$entry" ] || { echo "no $entry"; exit 1; }
  [ -f "$1/icons/hicolor/scalable/apps/zelmail.svg" ] || { echo "no icon under $1"; exit 1; }
  /usr/bin/python3 - "$entry" "$clone/scripts/run.sh" "$1/icons/hicolor/scalable/apps/zelmail.svg" <<'PY'
import sys, xml.dom.minidom
entry, run, icon = sys.argv[1:4]
xml.dom.minidom.parse(icon)  # the icon is well-formed SVG
lines = open(entry, encoding="utf-8").read().splitlines()
assert lines[0] == "[Desktop Entry]", lines[0]
keys = dict(l.split("=", 1) for l in lines[1:] if "=" in l)
for k, v in {"Type": "Application", "Name": "zelmail", "Icon": "zelmail",
             "Terminal": "false"}.items():
    assert keys.get(k) == v, (k, keys.get(k))
# The value as a string (\\ is one backslash), then the Exec rules: one argument in double
# quotes, where " ` $ \ must take a backslash, which takes the next character as it is;
# %% is one %.
value = keys["Exec"].replace("\\\\", "\\")
assert value.startswith('"') and value.endswith('"'), value
arg, i, body = "", 0, value[1:-1]
while i < len(body):
    c = body[i]
    if c == "\\":
        i += 1
        c = body[i]
    elif c == "%":
        assert body[i + 1] == "%", body
        i += 1
    else:
        assert c not in '"`$', ("unescaped", c, body)
    arg += c
    i += 1
assert arg == run, (arg, run)
PY
}

XDG_DATA_HOME="$work/data" "$clone/scripts/desktop-entry.sh"
XDG_DATA_HOME="$work/data" "$clone/scripts/desktop-entry.sh"
check "$work/data"
left=$(find "$work/data" -type f | wc -l)
[ "$left" -eq 2 ] || { echo "expected 2 files, found $left:"; find "$work/data" -type f; exit 1; }

# Without XDG_DATA_HOME: under the home folder.
mkdir "$work/home"
env -u XDG_DATA_HOME HOME="$work/home" "$clone/scripts/desktop-entry.sh"
check "$work/home/.local/share"
echo ok
