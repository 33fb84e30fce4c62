#!/usr/bin/env bash
# The installed system end to end: installs the build into a temporary
# prefix as the README's set-up does, runs the first-time set-up, prints to
# the registered printer, converts, and checks that a second user may use
# the product only after Permissions.
#   InstalledProgramFolder.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d /tmp/quenlith-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
prefix="$work/opt/quenlith"
export QL_MACHINE="$work/machine"
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in Install Permissions Firstrun setup libQLEngine.so "Quick Start.doc" Manual.doc \
         Images/Home.gif bin/qlconvert 9xDriver/html.drv NTDriver/ntprnt.dll 2kDriver/2kPrnt.dll; do
  [ -e "$prefix/$f" ] || fail "missing from the program folder: $f"
done
[ -d "$prefix/Spool" ] && [ -d "$prefix/Output" ] || fail "no Spool or Output folder"
head -c 5 "$prefix/Manual.doc" | grep -q '{\\rtf' || fail "Manual.doc is no document"

# What the two documents name in the program folder is there, every
# installed program has its manual page, and the sample sources build with
# what the folder holds.
for doc in "Quick Start.doc" Manual.doc; do
  for path in $(grep -oE '(bin|Samples)/[A-Za-z0-9_.-]*[A-Za-z0-9_]' "$prefix/$doc" | sort -u); do
    [ -e "$prefix/$path" ] || fail "$doc names $path, which the program folder lacks"
  done
  grep -qE '(^|[^/])Samples/(convert|print-sample)' "$prefix/$doc" && fail "$doc names a sample program in Samples"
done
for program in Install Permissions Firstrun Quenlith setup $(ls "$prefix/bin" | grep -v '\.so$'); do
  [ -f "$prefix/share/man/man1/$program.1" ] || fail "no manual page for $program"
done
samples="$work/samples-build"
# A sanitizer build's engine library wants its runtime in the programs too.
sanitize=()
if grep -q '^QL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  sanitize=(-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined
            -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined)
fi
cmake -S "$prefix/Samples/Sources" -B "$samples" "${sanitize[@]}" >/dev/null
cmake --build "$samples" -j 2 >/dev/null || fail "the sample sources do not build"
"$samples/qlconvert" --version | grep -q '^qlconvert ' || fail "the built qlconvert does not run"

# First-time set-up: the product key and the printer.
"$prefix/setup"
qlreg="$prefix/bin/qlreg"
"$qlreg" query 'HKLM\SOFTWARE\Orvane Software\Brontal2' /v Root | grep -qF 'Z:\' || fail "no Root"
"$prefix/bin/qlprint" -l >/dev/null || fail "the printer is not there"
"$prefix/setup" # a second run is harmless

# Printing goes to the product's Spool folder.
"$prefix/bin/print-sample" --pages 2 >/dev/null
corpus="$source/../shared/corpus/emf/printed/EMFSpool_0000.emf"
if [ -f "$corpus" ]; then
  "$prefix/bin/qlprint" "$corpus" >/dev/null
fi
ls "$prefix/Spool" | grep -q . || fail "nothing was spooled into $prefix/Spool"

# A second user of the layer cannot write the product key before
# Permissions, and can afterwards.
if QL_USER=bob "$qlreg" add 'HKLM\SOFTWARE\Orvane Software\Brontal2' /v Probe /d x /f >/dev/null 2>&1; then
  fail "bob could write the product key before Permissions"
fi
"$prefix/Permissions"
QL_USER=bob "$qlreg" add 'HKLM\SOFTWARE\Orvane Software\Brontal2' /v Probe /d x /f >/dev/null ||
  fail "bob cannot write the product key after Permissions"
QL_USER=bob "$prefix/bin/qlconvert" --AddFrames=1 "$prefix/Output/" | grep -q '^/' ||
  fail "bob cannot convert"

# On the host, every user may write the Spool folder, and no user but the
# owner may replace the programs.
perms=$(stat -c %A "$prefix/Spool")
[ "${perms:7:3}" = "rwx" ] || fail "Spool is $perms"
perms=$(stat -c %A "$prefix/Install")
[ "${perms:8:1}" = "-" ] || fail "Install is $perms"
if [ "$(id -u)" = 0 ] && command -v runuser >/dev/null && id nobody >/dev/null 2>&1; then
  runuser -u nobody -- touch "$prefix/Spool/by-nobody" || fail "nobody cannot write Spool"
  if runuser -u nobody -- touch "$prefix/Install" 2>/dev/null; then
    fail "nobody can replace Install"
  fi
fi
# A program folder whose name the code page lacks a character of: the
# programs refuse by name instead of working with '?' in its paths.
moved="$work/Programy ř"
cp -a "$prefix" "$moved"
for program in Install Permissions setup; do
  if out=$("$moved/$program" 2>&1); then
    fail "$program ran from $moved: $out"
  fi
  printf '%s' "$out" | grep -qF '"ř" (U+0159)' || fail "$program did not name ř: $out"
done
"$qlreg" query 'HKLM\SOFTWARE\Orvane Software\Brontal2' /v Root | grep -qF '?' &&
  fail "a '?' reached the product key"

echo "installed program folder works"
