# Sourced by the scripts: the builds, Wine's setup and helpers they share. The
# builds and Wine's helpers run in the top folder; the nested compositors'
# helpers anywhere.
# shellcheck shell=bash

# build_release TARGET...: build/release, configured the same way by every
# script, so that no script's run undoes another's configuration: Release, no
# tests, no sanitizer; the benchmarks wherever Google Benchmark is installed
# (the scripts that run one install it), so that scripts/run.sh still needs
# nothing more than the program does. Prints the build's own output.
build_release() {
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF \
    -UTESMIROV_BENCHMARKS -DTESMIROV_SANITIZE= >/dev/null
  cmake --build build/release --target "$@" -j"$(nproc)"
}

# build_tests DIR [--target TARGET]... [CMAKE OPTIONS...]: a test build in DIR
# as every test script makes it, whatever DIR held before: RelWithDebInfo,
# warnings as errors, the tests, no benchmarks (the options given after
# override these); then built (only the TARGETs, where any are given).
build_tests() {
  local dir=$1 target=()
  shift
  while [[ "${1:-}" == --target ]]; do
    target+=(--target "$2")
    shift 2
  done
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMIROV_WERROR=ON -DTESMIROV_TESTS=ON \
    -DTESMIROV_BENCHMARKS=OFF "$@" >/dev/null
  cmake --build "$dir" "${target[@]}" -j"$(nproc)"
}

# binary_option SCRIPT ARG...: for a benchmark that times a given program or
# else build/release's. Where the ARGs begin with --binary PATH, sets binary to
# PATH made absolute (SCRIPT's complaint and status 2 where no program is
# there) and binary_shift to 2, the words it took; else binary empty and
# binary_shift 0. The caller shifts by binary_shift, then release_binary.
binary_option() {
  local script=$1
  shift
  binary=
  binary_shift=0
  if [[ "${1:-}" == --binary ]]; then
    binary=$(realpath "$2")
    [[ -x "$binary" ]] || { echo "$script: no program at $2" >&2; exit 2; }
    # shellcheck disable=SC2034 # the caller shifts by it
    binary_shift=2
  fi
}

# release_binary: where binary is empty, builds build/release's program
# (build_release, its output dropped) and sets binary to it.
release_binary() {
  [[ -z "$binary" ]] || return 0
  build_release tesmirov >/dev/null
  binary=$PWD/build/release/program/tesmirov
}

# build_windows_release TARGET...: the Release build of tesmirov.exe that the
# benchmarks time, build/windows-release; scripts/test-windows.sh tests a
# build of its own, build/windows.
build_windows_release() {
  cmake -S . -B build/windows-release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF -DTESMIROV_BENCHMARKS=OFF >/dev/null
  cmake --build build/windows-release --target "$@" -j"$(nproc)"
}

# build_web [TARGET...]: build/wasm, the WebAssembly build (Emscripten),
# configured the same way by every script (Release; its tests, which run
# under node, wherever GoogleTest's sources are installed), and its page
# installed into build/web, all that a static host serves. Fills
# web/node_modules from web/package-lock.json first, without running any
# package's scripts. With no TARGET it builds everything.
build_web() {
  if [[ ! web/node_modules/.package-lock.json -nt web/package-lock.json ]]; then
    (cd web && npm ci --ignore-scripts --no-audit --no-fund)
  fi
  # Emscripten's own tools find their node modules (acorn) in Debian's folder.
  export NODE_PATH=/usr/share/nodejs
  emcmake cmake -S . -B build/wasm -DCMAKE_BUILD_TYPE=Release -DTESMIROV_WERROR=ON \
    -DCMAKE_INSTALL_PREFIX="$PWD/build/web" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >/dev/null
  local targets=()
  [[ $# -gt 0 ]] && targets=(--target "$@")
  cmake --build build/wasm "${targets[@]}" -j"$(nproc)"
  cmake --install build/wasm >/dev/null
}

# wine_environment: one Wine prefix for every script, beside the Windows build;
# stop_wine for the commands the scripts start.
wine_environment() {
  export WINEPREFIX=$PWD/build/windows/wineprefix
  export WINEDEBUG=-all
  # No prompts to install Wine's .NET and HTML engines.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export -f stop_wine
}

# Each X server gets a Wine of its own: wineserver and its processes end with
# it. A Wine started while the last wineserver is still going down fails at once.
stop_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
under_wine() {  # under_wine COMMAND [ARGS...]
  stop_wine
  scripts/with-display.sh bash -c 'wineboot --init && "$@"; status=$?; stop_wine; exit $status' \
    under_wine "$@"
}

# switches PID...: the voluntary and involuntary context switches of all
# threads of these processes.
switches() {
  local pid
  for pid in "$@"; do cat /proc/"$pid"/task/*/status 2>/dev/null || true; done |
    awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

# The compositors that scripts nest in the X server at DISPLAY, one at a time:
# make_nested_runtime NAME makes a private runtime directory for one,
# $nested_runtime, with its log beside it ($nested_runtime.log); run_nested
# COMMAND [ARGS...] starts it in a session of its own (its bus, Xwayland and
# clients end with it), its output in the log. When the script exits, the
# session is ended and both are removed. start_nested NAME [--scale N] does
# both for scripts/compositor.sh's recipe for NAME.
make_nested_runtime() {
  nested_name=$1
  nested_runtime=$(mktemp -d "/tmp/tesmirov-$nested_name.XXXXXX")
  chmod 0700 "$nested_runtime"
}
run_nested() {
  setsid "$@" >"$nested_runtime.log" 2>&1 &
  nested_pid=$!
  trap stop_nested EXIT
}
start_nested() {
  make_nested_runtime "$1"
  run_nested "$(dirname "${BASH_SOURCE[0]}")/compositor.sh" "$1" "$nested_runtime" "${@:2}"
}
stop_nested() {
  kill -TERM -- -"$nested_pid" 2>/dev/null || true
  wait "$nested_pid" 2>/dev/null || true
  kill -KILL -- -"$nested_pid" 2>/dev/null || true
  rm -rf "$nested_runtime" "$nested_runtime.log"
}

# await_nested COMMAND [ARGS...]: waits until COMMAND succeeds, looking again
# every tenth of a second; where the compositor ends first or a minute passes,
# shows its log and exits.
await_nested() {
  local _
  for _ in $(seq 600); do
    "$@" && return 0
    kill -0 "$nested_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$nested_name did not start:" >&2
  cat "$nested_runtime.log" >&2
  exit 1
}
