#!/usr/bin/env bash
# Mount benchmark: builds a package of 2,000 files (about 50 MB, half
# compressible, half not) with orvex-pack and times mounting it against
# `bsdtar -xf` into tmpfs. Usage: bench/mount/run.sh [REPETITIONS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${ORVEX_BUILD_DIR:-$top/build}
cmake --build "$build" --target orvex-pack orvex-bench-mount >/dev/null
work=$(mktemp -d /tmp/orvex-bench-mount.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_tree.py" "$work/app" 2000 50
"$build/bin/orvex-pack" build "$work/app" "$work/app.pkg"
echo "package size: $(du -h "$work/app.pkg" | cut -f1)"
"$build/bench/mount/orvex-bench-mount" "$work/app.pkg" "${1:-9}" /dev/shm
