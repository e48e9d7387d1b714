#!/bin/sh
# `cmake --install` into a temporary prefix: both programs run from there,
# their menu entries pass desktop-file-validate and name a program and an
# icon that were installed, and the install manifest removes it all again
# (the README's uninstall line).
#   install_check.sh CMAKE BUILD_DIR
# Exits 77 (skipped) without desktop-file-validate (desktop-file-utils).
set -u
cmake=${1:?usage: install_check.sh CMAKE BUILD_DIR}
build=${2:?usage: install_check.sh CMAKE BUILD_DIR}
command -v desktop-file-validate >/dev/null 2>&1 || { echo "SKIP: desktop-file-validate is not installed"; exit 77; }
prefix=$(mktemp -d /tmp/orvane-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; find "$prefix" | sed "s|^$prefix||" | sort; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

for program in orvane corvina; do
  bin="$prefix/bin/$program"
  [ -x "$bin" ] || fail "$program was not installed in bin"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --version) || fail "the installed $program --version failed"
  case $out in "$program "[0-9]*) ;; *) fail "the installed $program says '$out' for --version" ;; esac

  entry="$prefix/share/applications/$program.desktop"
  [ -f "$entry" ] || fail "no menu entry $program.desktop"
  desktop-file-validate "$entry" || fail "$program.desktop does not validate"
  grep -qx "Exec=$program" "$entry" || fail "$program.desktop does not start $program"
  grep -qx "Icon=$program" "$entry" || fail "$program.desktop does not name the icon $program"
  grep -qx "Categories=AudioVideo;Video;" "$entry" || fail "$program.desktop is not under AudioVideo;Video;"
  for icon in 48x48/apps/$program.png scalable/apps/$program.svg; do
    [ -s "$prefix/share/icons/hicolor/$icon" ] || fail "no icon $icon"
  done
  size=$(od -An -tu1 -j16 -N8 "$prefix/share/icons/hicolor/48x48/apps/$program.png" | tr -s ' ' | sed 's/^ //')
  [ "$size" = "0 0 0 48 0 0 0 48" ] || fail "the 48x48 icon of $program is not 48 x 48 ($size)"
done

# Uninstalling as the README says leaves no file behind.
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] || fail "cmake --install wrote no manifest"
[ "$(grep -c "^$prefix/" "$manifest")" -ge 8 ] || fail "the manifest lists fewer files than were installed"
xargs -d '\n' rm -f <"$manifest"
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "files left after uninstalling: $left"
echo "PASS"
