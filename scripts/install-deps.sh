#!/usr/bin/env bash
# Installs the Debian packages Tesmirov needs to build and test (or to package
# it, or to plot its frame times), when missing.
# Usage: scripts/install-deps.sh [run|test|windows|aarch64|web|web-test|plot|package|estimate]
# (windows: what test adds, and the cross compiler and Wine for the Windows build;
# aarch64: what test adds (qemu-user among it), and the cross compiler for the 64-bit ARM
# build. Only packages of this machine's own architecture are installed: the
# ARM libraries are unpacked into a sysroot by scripts/aarch64-sysroot.sh.
# web: Emscripten and GoogleTest's sources to build with it, for the
# WebAssembly build; web-test: those and the three browser engines the page's
# tests run in (Chromium, Firefox ESR, WebKitGTK with its WebDriver), and the
# X server that WebKitGTK's window needs.
# (npm's packages come from web/package-lock.json, by npm ci.)
# estimate: the cross compiler and LLVM's machine-code analyzer, for
# scripts/estimate-steps.sh.)
set -euo pipefail

packages=(g++ cmake make pkg-config libsdl2-dev libx11-dev libxext-dev libwayland-dev libdecor-0-dev
          libdecor-0-plugin-1-cairo zlib1g-dev)
# What checks the desktop entry, the icons and the AppStream metadata.
desktop_checks=(desktop-file-utils appstream)
if [[ "${1:-run}" == test || "${1:-run}" == windows || "${1:-run}" == aarch64 ]]; then
  packages+=(clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev libssl-dev
             clang-format xvfb xauth openbox wmctrl xdotool x11-utils imagemagick weston
             cage sway xwayland mutter kwin-wayland kwin-style-breeze dbus groff-base mandoc
             faketime qemu-user "${desktop_checks[@]}" appstream-compose konsole kde-cli-tools
             libglib2.0-bin libgtk-3-bin dbus-x11)
elif [[ "${1:-run}" == package ]]; then
  packages+=(dpkg-dev lintian "${desktop_checks[@]}")
elif [[ "${1:-run}" == plot ]]; then
  packages+=(libbenchmark-dev gnuplot-nox)
elif [[ "${1:-run}" == web ]]; then
  packages+=(emscripten googletest)
elif [[ "${1:-run}" == web-test ]]; then
  packages+=(emscripten googletest chromium firefox-esr webkit2gtk-driver xvfb xauth openbox wmctrl
             x11-utils)
elif [[ "${1:-run}" == estimate ]]; then
  packages+=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu llvm-19)
fi
if [[ "${1:-run}" == windows ]]; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)
elif [[ "${1:-run}" == aarch64 ]]; then
  packages+=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu dpkg-dev lintian file)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
# Another apt (an unattended upgrade, a second build) may hold the package
# database for a while: wait for it rather than fail.
lock_wait=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${lock_wait[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock_wait[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}"
