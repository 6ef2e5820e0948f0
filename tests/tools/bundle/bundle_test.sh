#!/usr/bin/env bash
# The release bundle of this build, without a display: scripts/bundle stages
# what the install rules list; the bundle unpacks itself, runs Orvex-Setup
# under a narrow umask, and the installation holds exactly what the rules
# list (cmake --install of the same build into a folder of the test's), with
# their modes, beside its record and shortcuts.
# usage: bundle_test.sh SOURCE_ROOT BUILD_DIR RECORD_TOOL
set -euo pipefail
top=$1 build=$2 record_tool=$3
command -v makeself >/dev/null || { echo "skipped: makeself is not installed"; exit 77; }
work=$(mktemp -d /tmp/orvex-bundle-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/Desktop" "$work/reg"

ORVEX_BUILD_DIR=$build "$top/scripts/bundle" --no-build "$work/setup.run"
cmake --install "$build" --prefix "$work/rules" --component product >/dev/null
export HOME=$work/home TMPDIR=$work ORVEX_REGISTRY_ROOT=$work/reg
unset XDG_DATA_HOME XDG_CONFIG_HOME
(umask 077 && "$work/setup.run" --quiet)

install=$work/home/.local/share/Orvex
listing() { (cd "$1" && find . -mindepth 1 -printf '%y %m %P\n' | sort); }
if ! diff <(listing "$work/rules") <(listing "$install"); then
  echo "the installation differs from the install rules (< rules, > installed)"; exit 1
fi
for f in Orvex Orvex-Uninstaller orvex-local-script InputHelper; do
  grep -qx "f 755 $f" <(listing "$install") || { echo "no program $f (0755)"; exit 1; }
done
for f in webext/orvex-webext.so gstreamer/libgstorvexmedia.so resource/app.pkg Orvex.png; do
  grep -qx "f 644 $f" <(listing "$install") || { echo "no file $f (0644)"; exit 1; }
done
if listing "$install" | grep -v -E '^(d 755|f 755|f 644) '; then
  echo "entries with other modes"; exit 1
fi
[ ! -e "$install/Orvex-Setup" ] || { echo "the installer was installed"; exit 1; }
name=$(sed -n 's/^DisplayName=//p' "$top/tools/setup/product.ini")
[ -f "$work/home/.local/share/applications/$name.desktop" ] || { echo "no menu entry"; exit 1; }
[ -f "$work/home/.local/share/applications/Orvex/$name.desktop" ] || { echo "no menu folder entry"; exit 1; }
[ -x "$work/home/Desktop/$name.desktop" ] || { echo "no desktop launcher"; exit 1; }
"$record_tool" exists user 'SOFTWARE\Damrell, Inc.\Orvex' || { echo "no vendor key"; exit 1; }
"$record_tool" exists user 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvex' ||
  { echo "no uninstall entry"; exit 1; }
app_id=$(sed -n 's/^AppId=//p' "$build/bin/product.ini")
[ -n "$app_id" ] || { echo "product.ini names no AppId"; exit 1; }
for value in Storage DocumentLocation; do
  got=$("$record_tool" get user 'SOFTWARE\Damrell, Inc.\Orvex' "$value")
  [ "$got" = "$work/home/.local/share/$app_id" ] || { echo "$value is '$got'"; exit 1; }
done
echo "bundle test passed"
