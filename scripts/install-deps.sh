#!/usr/bin/env bash
# Installs the Debian packages Tesmirov needs to build and test (or to package
# it, or to plot its frame times), when missing.
# Usage: scripts/install-deps.sh [run|test|windows|ARCH|web|web-test|plot|package|estimate]
# (windows: what test adds, and the cross compiler and Wine for the Windows build;
# ARCH, a Debian architecture of scripts/arches.sh (arm64, armhf, armel, i386,
# ppc64el, s390x, mips64el, riscv64; aarch64 is arm64): what test adds
# (qemu-user among it), Debian's cross compiler for ARCH and what packages it.
# Only packages of this machine's own architecture are installed: ARCH's
# libraries are unpacked into a sysroot by scripts/cross-sysroot.sh.
# web: Emscripten and GoogleTest's sources to build with it, for the
# WebAssembly build; web-test: those and the three browser engines the page's
# tests run in (Chromium, Firefox ESR, WebKitGTK with its WebDriver), and the
# X server that WebKitGTK's window needs.
# (npm's packages come from web/package-lock.json, by npm ci.)
# estimate: the cross compiler and LLVM's machine-code analyzer, for
# scripts/estimate-steps.sh.)
set -euo pipefail
source "$(dirname "$0")/arches.sh"

group=${1:-run}
[[ $group == aarch64 ]] && group=arm64
cross=""
if cross_arch_known "$group"; then
  cross=$(cross_triplet "$group")
  group=cross
fi

packages=(g++ cmake make pkg-config libsdl2-dev libx11-dev libxext-dev libwayland-dev libdecor-0-dev
          libdecor-0-plugin-1-cairo zlib1g-dev)
# What checks the desktop entry, the icons and the AppStream metadata.
desktop_checks=(desktop-file-utils appstream)
if [[ $group == test || $group == windows || $group == cross ]]; then
  packages+=(clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev libssl-dev
             clang-format xvfb xauth openbox wmctrl xdotool x11-utils imagemagick weston
             cage sway xwayland mutter kwin-wayland kwin-style-breeze dbus groff-base mandoc
             faketime qemu-user "${desktop_checks[@]}" appstream-compose konsole kde-cli-tools
             libglib2.0-bin libgtk-3-bin dbus-x11)
elif [[ $group == package ]]; then
  packages+=(dpkg-dev lintian "${desktop_checks[@]}")
elif [[ $group == plot ]]; then
  packages+=(libbenchmark-dev gnuplot-nox)
elif [[ $group == web ]]; then
  packages+=(emscripten googletest)
elif [[ $group == web-test ]]; then
  packages+=(emscripten googletest chromium firefox-esr webkit2gtk-driver xvfb xauth openbox wmctrl
             x11-utils)
elif [[ $group == estimate ]]; then
  packages+=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu llvm-19)
fi
if [[ $group == windows ]]; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64)
elif [[ $group == cross ]]; then
  packages+=("g++-$cross" "binutils-$cross" dpkg-dev lintian file)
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
