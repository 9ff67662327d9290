#!/usr/bin/env bash
# Unpacks a Debian source package (patches applied): fetch-source.sh PACKAGE DEST FILE
# puts the source tree of PACKAGE into DEST and checks that it holds FILE.
# apt gets a private state folder and a source list made from this machine's own
# apt sources with "deb" turned into "deb-src", so nothing on the machine changes.
set -euo pipefail
package=$1
dest=$2
check=$3
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
mkdir -p "$state/parts" "$state/lists/partial" "$state/cache/archives/partial" "$state/work"

for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  sed -E 's/^Types:.*\bdeb\b.*/Types: deb-src/' "$f" > "$state/parts/$(basename "$f")"
done
touch "$state/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -e "$f" ] || continue
  sed -n -E 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$state/sources.list"
done

apt_opts=(
  -o "Dir::Etc::SourceList=$state/sources.list"
  -o "Dir::Etc::SourceParts=$state/parts"
  -o "Dir::State::Lists=$state/lists"
  -o "Dir::Cache=$state/cache"
  -o "APT::Sandbox::User=root"
)
apt-get "${apt_opts[@]}" -q update >&2
(cd "$state/work" && apt-get "${apt_opts[@]}" -q source "$package" >&2)

src=$(find "$state/work" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)
[ -n "$src" ] && [ -f "$src/$check" ] || { echo "$package source package not unpacked" >&2; exit 1; }
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
cp -r "$src" "$dest"
