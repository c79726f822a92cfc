#!/usr/bin/env bash
# scripts/start, then scripts/test, on a copy of the source tree given: scripts/start installs
# only the build's and the programs' packages and refuses a program it does not know; the test
# command installs the tests' too, must build and run the tests although scripts/start
# configured the build folder without them, and must fail when a build runs no test.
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

# The installs, watched: every package counts as missing, and apt-get only notes what it is
# asked to install (the packages are there already), so that this sees which list each takes.
shims="$work/shims"
mkdir "$shims"
printf '#!/bin/sh\nexit 1\n' >"$shims/dpkg-query"
printf '#!/bin/sh\n[ "$1" = update ] || echo "$*" >>"%s"\n' "$work/apt.log" >"$shims/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$shims/sudo"
chmod +x "$shims"/*
export PATH="$shims:$PATH"
asked() { [ -e "$work/apt.log" ] && grep -Eq "(^| )$1( |$)" "$work/apt.log"; }

# A program that scripts/start does not know: a line that names those it does, status 2, and
# nothing installed or built.
status=0
"$tree/scripts/start" defedi >"$work/unknown.log" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "scripts/start defedi ended with $status, not 2"
grep -q 'defedit layedit' "$work/unknown.log" || fail "scripts/start defedi said: $(cat "$work/unknown.log")"
[ ! -e "$work/apt.log" ] && [ ! -e "$tree/build" ] || fail "scripts/start defedi installed or built"

# scripts/start installs what the build and the programs need and no test's package, builds,
# and then starts defedit, which ends at once without a terminal.
RPK_DISPLAY=terminal "$tree/scripts/start" </dev/null >"$work/start.log" 2>&1 || true
[ -x "$tree/build/defedit" ] || { cat "$work/start.log"; fail "scripts/start built no defedit"; }
grep -q '^RPK_BUILD_TESTS:BOOL=OFF$' "$tree/build/CMakeCache.txt" ||
  fail "scripts/start left the tests on, so this run shows nothing"
asked cmake && asked libsdl2-dev || fail "scripts/start did not install the build's packages"
for package in libgtest-dev kitty lintian clang; do
  ! asked $package || fail "scripts/start installed the tests' $package"
done
rm "$work/apt.log"

# A few of the tests, for time: what matters is that they are built and run at all.
if ! "$tree/scripts/test" normal -- -R '^KeyboardTest\.' >"$work/test.log" 2>&1; then
  cat "$work/test.log"
  fail "scripts/test after scripts/start failed"
fi
grep -Eq '^100% tests passed, 0 tests failed out of [1-9][0-9]*$' "$work/test.log" || {
  cat "$work/test.log"
  fail "scripts/test after scripts/start ran no test"
}
asked cmake && asked libgtest-dev && asked kitty || fail "scripts/test did not install every package"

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
