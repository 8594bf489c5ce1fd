#!/usr/bin/env bash
# Prints, after a failed test pass, what each failed test process said last: a
# crash's test and stack (frames turned into functions and lines) and the failed
# expectations. ctest's own output of a failure can be long; this comes last, so
# the end of a log is enough to see what went wrong.
#   failure-digest.sh <build folder>
set -uo pipefail
build="$1"
log="$build/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0

echo "=== What the failed tests said last"
awk '/^\*\*\* Fatal signal/ { on = 1 }
     on { print }
     /^\*\*\* End of stack/ { on = 0 }
     /^\[  FAILED  \]|: Failure$/ { print }' "$log" | head -n 400 |
while IFS= read -r line; do
  # A frame without a symbol: "<module>(+0x<offset>)[0x<address>]".
  if [[ "$line" =~ ^([^\ \(]+)\(\+(0x[0-9a-f]+)\) ]]; then
    module="${BASH_REMATCH[1]}"
    [ -x "$module" ] || module="$build/$module"
    where=$(addr2line -f -C -i -p -e "$module" "${BASH_REMATCH[2]}" 2>/dev/null | head -n 3 | tr '\n' ' ')
    echo "  ${where:-$line}"
  else
    echo "$line"
  fi
done
