#!/usr/bin/env bash
# Makes the sysroot of the cross build for ARCH (a Debian architecture of
# scripts/arches.sh), build/ARCH-sysroot: Debian's ARCH packages of SDL2, X11
# and Wayland and all that they need to link and to run (the C and C++
# run-time libraries too, so that qemu-user's -L finds a whole system there),
# unpacked with dpkg-deb -x. apt-get picks and downloads them with lists, a
# cache and an (empty) package status of its own, in build/ARCH-apt, so
# nothing is installed: the machine's own packages and architectures stay as
# they are.
#
# Beside it, build/ARCH-apt/dpkg is a dpkg database of those packages with
# their files at their paths under the sysroot, for dpkg-shlibdeps (through
# DPKG_ADMINDIR) to find which package each library of the program comes from.
#
# Does nothing when the sysroot was completed by this same script at this same
# place.
# Usage: scripts/cross-sysroot.sh ARCH
set -euo pipefail
script=$(sha256sum <"$0" | cut -d' ' -f1)
cd "$(dirname "$0")/.."
source scripts/arches.sh

arch=${1:?usage: scripts/cross-sysroot.sh ARCH}
cross_arch_known "$arch" || { echo "cross-sysroot: unknown architecture $arch" >&2; exit 2; }
cross_has_archive "$arch" || { echo "cross-sysroot: Debian 12 has no $arch archive" >&2; exit 2; }
packages=(libc6 libstdc++6 libsdl2-dev libx11-dev libwayland-dev libdecor-0-plugin-1-cairo)
sysroot=$PWD/build/$arch-sysroot
apt_dir=$PWD/build/$arch-apt
stamp=$sysroot/.complete
want="$script $sysroot"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$want" ]]; then
  echo "$arch sysroot: $sysroot (complete)"
  exit 0
fi

echo "== $arch sysroot: downloading ${packages[*]} and what they need"
mkdir -p "$apt_dir"/{state/lists/partial,cache/archives/partial,sources.list.d,preferences.d}
: >"$apt_dir/state/status"
# The machine's own package sources; entries limited to other architectures
# are left out for $arch by apt itself.
rm -f "$apt_dir"/sources.list.d/*
[[ -f /etc/apt/sources.list ]] && cp /etc/apt/sources.list "$apt_dir/sources.list.d/system.list"
find /etc/apt/sources.list.d -maxdepth 1 \( -name '*.list' -o -name '*.sources' \) \
  -exec cp -t "$apt_dir/sources.list.d" {} +
apt=(apt-get -q
  -o APT::Architecture="$arch" -o APT::Architectures="$arch"
  -o Dir::State="$apt_dir/state" -o Dir::State::status="$apt_dir/state/status"
  -o Dir::Cache="$apt_dir/cache"
  -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
  -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts="$apt_dir/preferences.d"
  -o APT::Sandbox::User="$(id -un)")
"${apt[@]}" -qq update
# Only what this resolution picks gets unpacked: nothing left from an older one.
"${apt[@]}" clean
"${apt[@]}" -y --no-install-recommends install --download-only "${packages[@]}" >/dev/null
debs=("$apt_dir"/cache/archives/*.deb)
echo "unpacking ${#debs[@]} packages"

rm -rf "$sysroot" "$sysroot.new" "$apt_dir/dpkg"
mkdir -p "$sysroot.new" "$apt_dir/dpkg/info" "$apt_dir/dpkg/updates"
printf '%s\n%s\n' "$(dpkg --print-architecture)" "$arch" >"$apt_dir/dpkg/arch"
echo 1 >"$apt_dir/dpkg/info/format"  # the multiarch layout: libfoo1:arm64.list
: >"$apt_dir/dpkg/status"
control=$apt_dir/control
for deb in "${debs[@]}"; do
  rm -rf "$control"
  dpkg-deb -e "$deb" "$control"
  name=$(dpkg-deb -f "$deb" Package)
  # dpkg names the files of Multi-Arch: same packages with their architecture.
  [[ $(dpkg-deb -f "$deb" Multi-Arch) == same ]] && name+=":$(dpkg-deb -f "$deb" Architecture)"
  dpkg-deb -X "$deb" "$sysroot.new" | sed -e 's|^\./|/|' -e 's|/$||' -e "s|^|$sysroot|" \
    >"$apt_dir/dpkg/info/$name.list"
  for file in shlibs symbols; do
    [[ -f "$control/$file" ]] && cp "$control/$file" "$apt_dir/dpkg/info/$name.$file"
  done
  {
    sed '/^$/d' "$control/control"
    printf 'Status: install ok installed\n\n'
  } >>"$apt_dir/dpkg/status"
done
rm -rf "$control"

# Links to absolute paths (libfoo.so -> /lib/aarch64-linux-gnu/libfoo.so.1)
# would lead out of the sysroot into the machine's own files: made relative.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -m -s --relative-to="$(dirname "$link")" "$sysroot.new$target")" "$link"
done < <(find "$sysroot.new" -type l -lname '/*' -print0)

mv "$sysroot.new" "$sysroot"
echo "$want" >"$stamp"
echo "$arch sysroot: $sysroot ($(du -sh "$sysroot" | cut -f1))"
