#!/usr/bin/env bash
# Installs the build into a scratch folder and checks what a desktop needs: the program, a valid
# launcher entry, valid AppStream metadata, the icon in the hicolor theme, the reader module and the
# program beside it that opens PDFs, and shell completion where bash and zsh look for it.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build="$1"

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    if [ "${CI:-}" = "true" ]; then echo "$tool is missing, and CI installs it" >&2; exit 1; fi
    echo "SKIP: $tool is not installed"; exit 77
  fi
done

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

share="$root/usr/share"
test -x "$root/usr/bin/corvane"
# The reader windows' module, where the program looks for it: ../lib[/<arch>]/corvane/.
module="$(cd "$root/usr" && find lib -path '*/corvane/corvane-readers.so' | head -n1)"
[ -n "$module" ] || { echo "corvane-readers.so is not installed under lib/" >&2; exit 1; }
# The program that opens and draws PDF pages, beside the module, where the reader looks first.
test -x "$root/usr/$(dirname "$module")/corvane-pdf-pages" ||
  { echo "corvane-pdf-pages is not installed beside $module" >&2; exit 1; }
desktop-file-validate "$share/applications/app.corvane.Corvane.desktop"
appstreamcli validate --no-net --pedantic "$share/metainfo/app.corvane.Corvane.metainfo.xml" >/dev/null
test -f "$share/icons/hicolor/scalable/apps/app.corvane.Corvane.svg"
for size in 16 22 24 32 48 64 128 256; do
  icon="$share/icons/hicolor/${size}x${size}/apps/app.corvane.Corvane.png"
  test -f "$icon"
  # The PNG header names the width and height: an icon filed under the wrong size is a fault.
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4, $7*256+$8}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || { echo "$icon is ${width}x${height}" >&2; exit 1; }
done
grep -qx 'Icon=app.corvane.Corvane' "$share/applications/app.corvane.Corvane.desktop"
# Completion: both files parse, and each asks the bus for the name the program takes.
bash_completion="$share/bash-completion/completions/corvane"
zsh_completion="$share/zsh/site-functions/_corvane"
bash -n "$bash_completion"
bash -c 'source "$1" && complete -p corvane' bash "$bash_completion" | grep -q -- '-F _corvane'
head -n1 "$zsh_completion" | grep -qx '#compdef corvane'
for file in "$bash_completion" "$zsh_completion"; do
  grep -q 'string:$name' "$file" && grep -q 'local name=app.corvane.Corvane$' "$file" ||
    { echo "$file does not look for app.corvane.Corvane on the bus" >&2; exit 1; }
done
if command -v zsh >/dev/null; then
  zsh -n "$zsh_completion"
elif [ "${CI:-}" = "true" ]; then
  echo "zsh is missing, and CI installs it to check the zsh completion" >&2; exit 1
else
  echo "zsh is not installed: the zsh completion's syntax was not checked"
fi
echo "installed files are in place and valid"
