#!/usr/bin/env bash
# Builds the Debian package from a Release build, build/package/tesmirov_<version>_amd64.deb,
# and checks what it holds: the program, its manual page, the copyright file,
# the desktop entry, icons and AppStream metadata where the desktop looks for
# them (each validated, unpacked: desktop-file-validate, appstreamcli) and the
# dependency on the SDL2 runtime; then runs lintian, which must find no errors
# (its warnings are shown).
# With ARCH, another Debian architecture of scripts/arches.sh whose libraries
# Debian 12's archive holds (arm64, armhf, armel, i386, ppc64el, s390x,
# mips64el; aarch64 is arm64), the same for the cross build against the
# sysroot of scripts/cross-sysroot.sh, build/package-ARCH/tesmirov_<version>_ARCH.deb,
# whose program is then also run from the package under qemu-user.
# Usage: scripts/package.sh [ARCH]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/arches.sh

cross=${1:-}
[[ $cross == aarch64 ]] && cross=arm64
[[ $cross == "$(dpkg --print-architecture)" ]] && cross=""
if [[ -n $cross ]]; then
  if ! cross_arch_known "$cross" || ! cross_has_archive "$cross"; then
    echo "usage: scripts/package.sh [ARCH], ARCH one of: ${cross_arches[*]/riscv64/}" >&2
    exit 2
  fi
  scripts/install-deps.sh "$cross"
  scripts/cross-sysroot.sh "$cross" >/dev/null
  dir=build/package-$cross
  arch=$cross
  mapfile -t options < <(cross_cmake_options "$cross")
  # dpkg-shlibdeps looks the libraries up in the sysroot's own package database.
  cpack_environment=(DPKG_ADMINDIR="$PWD/build/$cross-apt/dpkg" DEB_HOST_ARCH="$cross")
else
  scripts/install-deps.sh package
  dir=build/package
  arch=$(dpkg --print-architecture)
  options=()
  cpack_environment=()
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF \
  -DTESMIROV_BENCHMARKS=OFF -DTESMIROV_SANITIZE= -DTESMIROV_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
(cd "$dir" && env "${cpack_environment[@]}" cpack -G DEB >/dev/null)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
id=$(sed -n 's/^TESMIROV_APP_ID:INTERNAL=//p' "$dir/CMakeCache.txt")
deb=$dir/tesmirov_${version}_$arch.deb
[[ -f "$deb" ]] || { echo "no package $deb" >&2; exit 1; }
echo "== $deb"

fail() { echo "package check: $*" >&2; exit 1; }
info=$(dpkg-deb -I "$deb")
contents=$(dpkg-deb -c "$deb")
printf '%s\n' "$info"
icon_sizes=(16 24 32 48 64 128 256)
icons=()
for size in "${icon_sizes[@]}"; do icons+=("./usr/share/icons/hicolor/${size}x$size/apps/$id.png"); done
for file in ./usr/bin/tesmirov ./usr/share/man/man1/tesmirov.1.gz ./usr/share/doc/tesmirov/copyright \
  ./usr/share/doc/tesmirov/changelog.gz "./usr/share/applications/$id.desktop" \
  "./usr/share/metainfo/$id.metainfo.xml" "${icons[@]}"; do
  awk -v f="$file" '$NF == f { found = 1 } END { exit !found }' <<<"$contents" || fail "$file is missing"
done
grep -qE '^ Version: '"${version//./\\.}"'$' <<<"$info" || fail "version is not $version"
grep -qE '^ Architecture: '"$arch"'$' <<<"$info" || fail "architecture is not $arch"
grep -qE '^ Depends: .*\blibsdl2-2\.0-0\b' <<<"$info" || fail "no dependency on libsdl2-2.0-0"
grep -qE '^ Depends: .*\blibdecor-0-plugin-1-cairo\b' <<<"$info" ||
  fail "no dependency on the decoration plugin libdecor-0-plugin-1-cairo"
cmp -s <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tesmirov/copyright) LICENSE ||
  fail "the copyright file is not LICENSE"

echo "== desktop entry, icons and AppStream metadata, as unpacked"
rm -rf "$dir/root"
dpkg-deb -x "$deb" "$dir/root"
desktop-file-validate "$dir/root/usr/share/applications/$id.desktop" ||
  fail "desktop-file-validate found errors"
grep -qx 'Exec=tesmirov' "$dir/root/usr/share/applications/$id.desktop" || fail "the entry's Exec is not tesmirov"
grep -qx "Icon=$id" "$dir/root/usr/share/applications/$id.desktop" || fail "the entry's icon is not $id"
echo "desktop-file-validate: nothing to report"
# --no-net: the homepage and the screenshot are not fetched.
appstreamcli validate --pedantic --no-net "$dir/root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate found issues"
appstreamcli validate-tree --pedantic --no-net "$dir/root" || fail "appstreamcli validate-tree found issues"
for size in "${icon_sizes[@]}"; do
  # A PNG's width and height, big-endian, follow its signature and IHDR's length and type.
  png=$dir/root/usr/share/icons/hicolor/${size}x$size/apps/$id.png
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [[ $width == "$size" && $height == "$size" ]] || fail "the ${size}x$size icon is ${width}x$height"
done
echo "icons: ${icon_sizes[*]}, each its folder's size"

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb"

if [[ -n $cross ]]; then
  echo "== the packed program under qemu-user"
  # The program as packed (stripped), on its own: no input gives run-time error 106.
  rm -rf "$dir/unpacked"
  dpkg-deb -x "$deb" "$dir/unpacked"
  file -b "$dir/unpacked/usr/bin/tesmirov" | grep "$(cross_file_says "$cross")" ||
    fail "the program is not for $cross"
  status=0
  "$(cross_qemu "$cross")" -L "build/$cross-sysroot" "$dir/unpacked/usr/bin/tesmirov" </dev/null \
    >"$dir/unpacked-output.txt" || status=$?
  if [[ $status -ne 106 ]] || ! head -n 1 "$dir/unpacked-output.txt" | grep -q '^Program: Tesmirov'; then
    fail "the packed program did not run as expected under qemu (status $status)"
  fi
  echo "packed program runs under qemu: status $status"
fi
