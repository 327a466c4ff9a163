#!/usr/bin/env bash
# Lists the weak functions (inline functions and template instances that the
# linker merges, keeping one copy for every caller) in the given objects whose
# code holds VEX- or EVEX-encoded instructions, and fails if there is any: the
# copy the linker keeps could then fault on a CPU without AVX.
# Usage: tests/weak_vector_code_check.sh OBJECT...
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: $0 OBJECT..." >&2; exit 2; }

found=0
for object in "$@"; do
  weak=$(nm --defined-only "$object" | awk '$2 == "W" { print $3 }' | sort -u)
  [[ -n "$weak" ]] || continue
  # Each function's instructions, one "symbol<TAB>mnemonic" line each; a VEX
  # or EVEX instruction's mnemonic begins with v (vmovsd, vfmadd231pd), or is
  # one of the mask register instructions (kmovw, kortestb).
  hits=$(objdump -d --no-show-raw-insn "$object" | awk -v weak="$weak" '
    BEGIN { n = split(weak, list, "\n"); for (i = 1; i <= n; ++i) is_weak[list[i]] = 1 }
    /^[0-9a-f]+ <.*>:$/ { symbol = $2; gsub(/^<|>:$/, "", symbol); next }
    /^ +[0-9a-f]+:\t/ {
      if (!(symbol in is_weak) || symbol in reported) next
      mnemonic = $2
      if (mnemonic ~ /^(v[a-z0-9]+|k(mov|and|andn|or|xor|xnor|not|test|ortest|shiftl|shiftr|add|unpck)[bwdq]+)$/) {
        print symbol "\t" mnemonic; reported[symbol] = 1
      }
    }')
  while IFS=$'\t' read -r symbol mnemonic; do
    [[ -n "$symbol" ]] || continue
    echo "$object: $(c++filt "$symbol") holds $mnemonic"
    found=$((found + 1))
  done <<<"$hits"
done
if [[ $found -gt 0 ]]; then
  echo "$found weak functions with vector-unit instructions"
  exit 1
fi
echo "no weak function holds a VEX or EVEX instruction (objects: $#)"
