#!/usr/bin/env bash
# The release bundle end to end, on a build folder of stand-in programs: the
# bundle unpacks itself, runs Orvex-Setup, and the installation, its record
# and shortcuts are there afterwards.
# usage: bundle_test.sh SOURCE_ROOT ORVEX_SETUP RECORD_TOOL
set -euo pipefail
top=$1 setup=$2 record_tool=$3
command -v makeself >/dev/null || { echo "skipped: makeself is not installed"; exit 77; }
work=$(mktemp -d /tmp/orvex-bundle-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/bin/webext" "$work/build/bin/resource" "$work/home" "$work/reg"
cp /bin/true "$work/build/bin/Orvex"
cp /bin/true "$work/build/bin/Orvex-Uninstaller"
cp "$setup" "$work/build/bin/Orvex-Setup"
cp "$top/tools/setup/product.ini" "$work/build/bin/product.ini"
echo so >"$work/build/bin/webext/liborvex-webext.so"
echo pkg >"$work/build/bin/resource/app.pkg"

ORVEX_BUILD_DIR=$work/build "$top/scripts/bundle" --no-build "$work/setup.run"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export ORVEX_REGISTRY_ROOT=$work/reg TMPDIR=$work
"$work/setup.run" --quiet

install=$work/home/.local/share/Orvex
name=$(sed -n 's/^DisplayName=//p' "$top/tools/setup/product.ini")
for f in Orvex Orvex-Uninstaller webext/liborvex-webext.so resource/app.pkg; do
  [ -e "$install/$f" ] || { echo "missing $install/$f"; exit 1; }
done
[ ! -e "$install/Orvex-Setup" ] || { echo "the installer was installed"; exit 1; }
[ -f "$work/home/.local/share/applications/$name.desktop" ] || { echo "no menu entry"; exit 1; }
[ -f "$work/home/.local/share/applications/Orvex/$name.desktop" ] || { echo "no menu folder entry"; exit 1; }
"$record_tool" exists user 'SOFTWARE\Damrell, Inc.\Orvex' || { echo "no vendor key"; exit 1; }
"$record_tool" exists user 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Orvex' ||
  { echo "no uninstall entry"; exit 1; }
echo "bundle test passed"
