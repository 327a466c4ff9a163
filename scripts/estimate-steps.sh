#!/usr/bin/env bash
# Estimates how many cycles one step of one point takes on the vector
# evaluators' fast paths on processors this machine is not, with LLVM's
# machine-code analyzer (llvm-mca from Debian's llvm-19), from the project's
# own objects: the fast path of one vector, alone (FastStepKernelOnLanes, the
# probe vector_probes.h gives each vector evaluator's unit), as the x86 build
# compiles it for AVX-512 and for AVX2, as the 64-bit ARM cross build
# compiles it for NEON, and as the ppc64el cross build compiles it for VSX
# (POWER8, the baseline; modelled on POWER9 and POWER10). Installs what is
# missing and unpacks the arm64 and ppc64el sysroots (scripts/cross-sysroot.sh).
#
# The figures are the model's steady state for independent steps, as when
# several vectors are in flight; they leave out the fallback and the passes'
# bookkeeping. Where the model is known to be wrong: it charges each zmm
# operation on AMD's Zen 4 (znver4) twice, as two 256-bit halves, which
# Zen 5 does not; and it models the x87 unit poorly, so it is no judge of the
# x87 lockstep, which this script leaves out.
# Usage: scripts/estimate-steps.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh estimate
scripts/install-deps.sh ppc64el
scripts/cross-sysroot.sh arm64 >/dev/null
scripts/cross-sysroot.sh ppc64el >/dev/null
source scripts/arches.sh
mapfile -t arm64_options < <(cross_cmake_options arm64)
mapfile -t ppc64el_options < <(cross_cmake_options ppc64el)
jobs=$(nproc)
cmake -S . -B build/estimate -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF \
  -DTESMIROV_BENCHMARKS=OFF >/dev/null
cmake --build build/estimate --target fractal_arithmetic -j"$jobs" >/dev/null
cmake -S . -B build/aarch64-estimate "${arm64_options[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF -DTESMIROV_BENCHMARKS=OFF >/dev/null
cmake --build build/aarch64-estimate --target fractal_arithmetic -j"$jobs" >/dev/null
cmake -S . -B build/ppc64el-estimate "${ppc64el_options[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DTESMIROV_TESTS=OFF -DTESMIROV_BENCHMARKS=OFF >/dev/null
cmake --build build/ppc64el-estimate --target fractal_arithmetic -j"$jobs" >/dev/null

# The instructions of the fast path's kernel in the object of the unit
# SOURCE (its file name) of BUILD, without its return, into FILE.
kernel() {  # BUILD SOURCE FILE
  local object symbol
  object=$(find "$1/fractal/CMakeFiles/fractal_arithmetic.dir" -name "$2.o")
  symbol=$(llvm-nm-19 "$object" | awk '$2 ~ /^[Tt]$/ && $3 ~ /FastStepKernelOnLanes/ { print $3 }')
  if [[ -z $object || -z $symbol ]]; then
    echo "no fast path kernel in the object of $2 in $1" >&2
    exit 1
  fi
  llvm-objdump-19 -d --no-show-raw-insn --no-leading-addr --disassemble-symbols="$symbol" \
    "$object" | sed -e '1,/^<.*>:$/d' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*<[^>]*>//g' -e '/^$/d' \
    -e '/^ret/d' -e '/^blr/d' -e '/^\(endbr64\|vzeroupper\|nop\)/d' >"$3"
}

# Cycles per step of one point: the model's cycles for 1000 runs of the
# kernel in FILE, over 1000 runs of LANES points each.
estimate() {  # TRIPLE CPU FILE LANES
  llvm-mca-19 -mtriple="$1" -mcpu="$2" -iterations=1000 "$3" 2>/dev/null |
    awk -v lanes="$4" '/^Total Cycles:/ { printf "%.2f", $3 / 1000 / lanes }'
}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
kernel build/estimate avx512_evaluator.cpp "$dir/avx512.s"
kernel build/estimate fma_evaluator_avx2.cpp "$dir/avx2.s"
kernel build/aarch64-estimate fma_evaluator_neon.cpp "$dir/neon.s"
kernel build/ppc64el-estimate fma_evaluator_vsx.cpp "$dir/vsx.s"

echo "cycles per step of one point, fast path (llvm-mca $(llvm-mca-19 --version |
  sed -n 's/.*LLVM version \([0-9.]*\).*/\1/p'), commit $(git rev-parse --short HEAD))"
printf '%-16s %-20s %s\n' "processor" "fast path" "cycles"
for cpu in skylake-avx512 icelake-server sapphirerapids znver4; do
  printf '%-16s %-20s %s\n' "$cpu" "AVX-512, 8 lanes" "$(estimate x86_64 "$cpu" "$dir/avx512.s" 8)"
  printf '%-16s %-20s %s\n' "$cpu" "FMA on AVX2, 4 lanes" "$(estimate x86_64 "$cpu" "$dir/avx2.s" 4)"
done
for cpu in neoverse-n1 neoverse-v1 neoverse-v2; do
  printf '%-16s %-20s %s\n' "$cpu" "FMA on NEON, 2 lanes" "$(estimate aarch64 "$cpu" "$dir/neon.s" 2)"
done
for cpu in pwr9 pwr10; do
  printf '%-16s %-20s %s\n' "$cpu" "FMA on VSX, 2 lanes" "$(estimate powerpc64le "$cpu" "$dir/vsx.s" 2)"
done
echo "(goals for the FMA fast path: 20 cycles at most on neoverse-n1, 10 on neoverse-v2)"
