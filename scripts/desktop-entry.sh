#!/usr/bin/env bash
# Installs, for the current user, a desktop menu entry that starts zelmail through
# scripts/run.sh and zelmail's icon (under $XDG_DATA_HOME, default ~/.local/share). Running
# it again rewrites both with the clone's current path; nothing else is touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
apps=$data/applications
icons=$data/icons/hicolor/scalable/apps
mkdir -p "$apps" "$icons"
install -m 644 "$root/share/zelmail.svg" "$icons/zelmail.svg"

# Exec quoting of the desktop entry format: inside double quotes \ " ` $ take a backslash
# (itself doubled in the file), and % is written %%.
run=$(printf '%s' "$root/scripts/run.sh" |
  sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')

tmp=$(mktemp "$apps/.zelmail.desktop.XXXXXX")
cat >"$tmp" <<ENTRY
[Desktop Entry]
Type=Application
Name=zelmail
Comment=Mail client with its mail store in MariaDB
Comment[ja]=MariaDB にﾒｰﾙを蓄えるﾒｰﾙｸﾗｲｱﾝﾄ
Exec="$run"
Icon=zelmail
Terminal=false
Categories=Network;Email;
StartupNotify=true
ENTRY
chmod 644 "$tmp"
mv -f "$tmp" "$apps/zelmail.desktop"
# Menus that keep a cache learn of the entry at once where the tool is installed.
command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps" || true
