#!/usr/bin/env bash
# Mount benchmark. Builds two packages with orvex-pack: 2,000 files of about
# 50 MB in all and the same 2,000 files grown to about 1 GB (half compressible text, half
# random bytes, each with the first page web/index.html; both made here, in a
# temporary folder, never kept). Then, in turns for REPETITIONS rounds:
# mounting the 50 MB package (the mount, the first page's bytes, memory),
# the same package with every entry inflated (what the mount cost when it
# unpacked everything), `bsdtar -xf` of it into tmpfs, and mounting the 1 GB
# package. Each figure comes from a process of its own. Prints the medians
# against their targets:
#   50 MB mount / bsdtar -xf                         target <= 0.1
#   50 MB memory after the mount                     target <= index + 8 MB
#   50 MB first page / first page after a whole unpack  target <= 1.0
#   1 GB mount time and memory / the 50 MB figures   target <= 2.0
# Usage: bench/mount/run.sh [REPETITIONS] [taskset CPU list]
# (ORVEX_BUILD_DIR selects the build folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${ORVEX_BUILD_DIR:-$top/build}
rounds=${1:-5}
pin=()
if [ -n "${2:-}" ]; then pin=(taskset -c "$2"); fi
cmake --build "$build" --target orvex-pack orvex-bench-mount >/dev/null
work=$(mktemp -d /tmp/orvex-bench-mount.XXXXXX)
trap 'rm -rf "$work" /dev/shm/orvex-bench-mount-$$' EXIT
python3 "$here/make_tree.py" "$work/app50" 2000 50
"$build/bin/orvex-pack" build "$work/app50" "$work/50.pkg"
rm -rf "$work/app50"
python3 "$here/make_tree.py" "$work/app1g" 2000 1024
"$build/bin/orvex-pack" build "$work/app1g" "$work/1g.pkg"
rm -rf "$work/app1g"
echo "packages: $(du -h "$work/50.pkg" | cut -f1) and $(du -h "$work/1g.pkg" | cut -f1)"
# The 1 GB package unpacks to more than the default limit of 1 GiB.
export ORVEX_PACKAGE_LIMIT_MB=4096
bench=("${pin[@]}" "$build/bench/mount/orvex-bench-mount")
# One untimed round of each warms the page cache.
"${bench[@]}" mount "$work/50.pkg" >/dev/null
"${bench[@]}" mount "$work/1g.pkg" >/dev/null
"${bench[@]}" bsdtar "$work/50.pkg" /dev/shm/orvex-bench-mount-$$ >/dev/null
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)${2:+, pinned to CPU $2}"
out=$work/results
for r in $(seq "$rounds"); do
  if [ $((r % 2)) = 1 ]; then
    "${bench[@]}" mount "$work/50.pkg" | sed 's/^RESULT /RESULT 50MB-/' >>"$out"
    "${bench[@]}" whole "$work/50.pkg" | sed 's/^RESULT /RESULT 50MB-/' >>"$out"
    "${bench[@]}" bsdtar "$work/50.pkg" /dev/shm/orvex-bench-mount-$$ >>"$out"
    "${bench[@]}" mount "$work/1g.pkg" | sed 's/^RESULT /RESULT 1GB-/' >>"$out"
  else
    "${bench[@]}" mount "$work/1g.pkg" | sed 's/^RESULT /RESULT 1GB-/' >>"$out"
    "${bench[@]}" bsdtar "$work/50.pkg" /dev/shm/orvex-bench-mount-$$ >>"$out"
    "${bench[@]}" whole "$work/50.pkg" | sed 's/^RESULT /RESULT 50MB-/' >>"$out"
    "${bench[@]}" mount "$work/50.pkg" | sed 's/^RESULT /RESULT 50MB-/' >>"$out"
  fi
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
grep '^entries' "$out" | sort -u
# A mount costs per entry (the central directory's records, the index), not
# per byte: the 1 GB package has the same files, each larger.
python3 - "$out" <<'PY'
import statistics, sys
results = {}
for line in open(sys.argv[1]):
    if line.startswith("RESULT "):
        _, name, value = line.split()
        results.setdefault(name, []).append(float(value))
m = {k: statistics.median(v) for k, v in results.items()}
for k in sorted(m):
    print(f"{k:30s} median of {len(results[k])}: {m[k]:9.2f}")
def check(text, value, target, unit=""):
    print(f"{text:52s} {value:8.3f}{unit}  (target <= {target:.3f}{unit}: {'met' if value <= target else 'missed'})")
check("50 MB: mount / bsdtar -xf", m["50MB-mount-ms"] / m["bsdtar-ms"], 0.1)
check("50 MB: memory after the mount (MB)", m["50MB-memory-after-mount-MB"], m["50MB-index-MB"] + 8)
check("50 MB: first page / first page after a whole unpack", m["50MB-first-page-ms"] / m["50MB-whole-first-page-ms"], 1.0)
check("1 GB / 50 MB: mount time", m["1GB-mount-ms"] / m["50MB-mount-ms"], 2.0)
check("1 GB / 50 MB: memory after the mount", m["1GB-memory-after-mount-MB"] / m["50MB-memory-after-mount-MB"], 2.0)
print(f"50 MB mount per entry: {m['50MB-mount-ms'] * 1000 / 2001:.2f} us")
print(f"peak memory: 50 MB mount {m['50MB-peak-MB']:.1f} MB, 1 GB mount {m['1GB-peak-MB']:.1f} MB, "
      f"whole 50 MB unpack {m['50MB-whole-peak-MB']:.1f} MB, bsdtar {m['bsdtar-peak-MB']:.1f} MB")
PY
