#!/usr/bin/env bash
# Builds the Debian package from a Release build, build/package/tesmirov_<version>_amd64.deb,
# and checks what it holds: the program, its manual page, the copyright file
# and the dependency on the SDL2 runtime; then runs lintian, which must find no
# errors (its warnings are shown).
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF \
  -DTESMIROV_BENCHMARKS=OFF -DTESMIROV_SANITIZE= -DTESMIROV_WERROR=ON >/dev/null
cmake --build build/package -j"$(nproc)"
(cd build/package && cpack -G DEB >/dev/null)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
deb=build/package/tesmirov_${version}_$(dpkg --print-architecture).deb
[[ -f "$deb" ]] || { echo "no package $deb" >&2; exit 1; }
echo "== $deb"

fail() { echo "package check: $*" >&2; exit 1; }
info=$(dpkg-deb -I "$deb")
contents=$(dpkg-deb -c "$deb")
printf '%s\n' "$info"
for file in ./usr/bin/tesmirov ./usr/share/man/man1/tesmirov.1.gz ./usr/share/doc/tesmirov/copyright \
  ./usr/share/doc/tesmirov/changelog.gz; do
  awk -v f="$file" '$NF == f { found = 1 } END { exit !found }' <<<"$contents" || fail "$file is missing"
done
grep -qE '^ Version: '"${version//./\\.}"'$' <<<"$info" || fail "version is not $version"
grep -qE '^ Depends: .*\blibsdl2-2\.0-0\b' <<<"$info" || fail "no dependency on libsdl2-2.0-0"
grep -qE '^ Depends: .*\blibdecor-0-plugin-1-cairo\b' <<<"$info" ||
  fail "no dependency on the decoration plugin libdecor-0-plugin-1-cairo"
cmp -s <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tesmirov/copyright) LICENSE ||
  fail "the copyright file is not LICENSE"

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "$deb"
