#!/usr/bin/env bash
# scripts/start, then scripts/test, on a copy of the source tree given: the test command must
# build and run the tests although scripts/start configured the build folder without them, and
# it must fail when a build runs no test.
set -euo pipefail
source_root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir "$tree"
tar -C "$source_root" --exclude='./build*' --exclude=./scratch --exclude=./.git -cf - . |
  tar -C "$tree" -xf -

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# scripts/start builds and then starts defedit, which ends at once without a terminal.
RPK_DISPLAY=terminal "$tree/scripts/start" </dev/null >"$work/start.log" 2>&1 || true
[ -x "$tree/build/defedit" ] || { cat "$work/start.log"; fail "scripts/start built no defedit"; }
grep -q '^RPK_BUILD_TESTS:BOOL=OFF$' "$tree/build/CMakeCache.txt" ||
  fail "scripts/start left the tests on, so this run shows nothing"

# A few of the tests, for time: what matters is that they are built and run at all.
if ! "$tree/scripts/test" normal -- -R '^KeyboardTest\.' >"$work/test.log" 2>&1; then
  cat "$work/test.log"
  fail "scripts/test after scripts/start failed"
fi
grep -Eq '^100% tests passed, 0 tests failed out of [1-9][0-9]*$' "$work/test.log" || {
  cat "$work/test.log"
  fail "scripts/test after scripts/start ran no test"
}

# A build that runs no test fails.
if "$tree/scripts/test" normal -- -R '^NoTestHasThisName$' >"$work/none.log" 2>&1; then
  cat "$work/none.log"
  fail "scripts/test passed although no test ran"
fi
grep -q 'No tests were found' "$work/none.log" || {
  cat "$work/none.log"
  fail "scripts/test failed for another reason than finding no test"
}
echo "scripts/test after scripts/start built and ran the tests, and a run of none failed"
