#!/usr/bin/env bash
# Builds Tesmirov (installing what is missing) and runs every test: the plain
# build, then the address/undefined sanitizer build, each against a private X
# server (scripts/with-display.sh); then the tests that run the graph window's
# thread again under the thread sanitizer; the Debian package
# (scripts/package.sh); then the Windows build under Wine
# (scripts/test-windows.sh), the cross builds for every other CPU Debian
# runs on under qemu-user (scripts/test-arch.sh: on each the evaluators
# against the recorded digests and orbits, and the i386 and s390x programs
# end to end), and the WebAssembly build under node and its page in headless
# Chromium (scripts/test-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

scripts/install-deps.sh test
jobs=$(nproc)

echo "== formatting"
git ls-files -- '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

echo "== plain build"
build_tests build/test -DTESMIROV_BENCHMARKS=ON -DTESMIROV_SANITIZE=
scripts/with-display.sh ctest --test-dir build/test -j"$jobs" --output-on-failure

echo "== address and undefined-behaviour sanitizers"
build_tests build/asan -DTESMIROV_SANITIZE=address,undefined
# The program's full runs (label e2e-full) take minutes of pauses, and its runs
# under GNOME's and KDE's compositors (e2e-desktop) check the choice of display,
# the same in every build: plain build only.
scripts/with-display.sh ctest --test-dir build/asan -LE 'window|x11|wayland|e2e-full|e2e-display|e2e-desktop' -j"$jobs" --output-on-failure
# SDL keeps allocations of the libraries it loads (D-Bus, Mesa, X11) to the end
# of the process, some of those libraries already unloaded by then, so no
# suppression can name them: the window tests, and the program's runs against
# display servers of the tests' own, run without the leak check.
ASAN_OPTIONS=detect_leaks=0 scripts/with-display.sh \
  ctest --test-dir build/asan -L 'window|x11|wayland|e2e-display' -j"$jobs" --output-on-failure

echo "== thread sanitizer: the graph window's thread"
build_tests build/tsan --target graph_window_test --target graph_x11_test \
  --target graph_x_handlers_test --target graph_wayland_test -DTESMIROV_SANITIZE=thread
TSAN_OPTIONS="suppressions=$PWD/tests/tsan-suppressions.txt" scripts/with-display.sh \
  ctest --test-dir build/tsan -L 'window|x11|wayland' -j"$jobs" --output-on-failure

echo "== answer reader under libFuzzer (clang, address and undefined-behaviour sanitizers)"
CC=clang CXX=clang++ build_tests build/fuzz --target answer_reader_fuzz -DTESMIROV_SANITIZE=
ctest --test-dir build/fuzz -L fuzz --output-on-failure

echo "== benchmarks build and run once"
build/test/bench/frame_raster_bench --benchmark_filter='zoom:10/mode:2' --benchmark_min_time=0.01
build/test/bench/sampling_times 1 2 >/dev/null

echo "== Debian package (Release build) and what it holds"
scripts/package.sh

echo "== Windows build, tested under Wine"
scripts/test-windows.sh

echo "== other CPUs, tested under qemu-user"
# The whole suite on every CPU would take the best part of an hour; the
# digests and orbits are where a CPU's arithmetic shows. The two programs
# run end to end are the one other x87 unit (32-bit x86) and the one
# big-endian CPU (s390x).
start=$SECONDS
for arch in arm64 armhf armel i386 ppc64el s390x mips64el riscv64; do
  scripts/test-arch.sh "$arch" --digests
done
scripts/test-arch.sh i386 --e2e
scripts/test-arch.sh s390x --e2e
echo "other CPUs: $((SECONDS - start)) s"

echo "== WebAssembly build, tested under node and in Chromium"
scripts/test-web.sh
