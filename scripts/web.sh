#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the intro's page into build-web/ and serves it on 127.0.0.1.
#   web.sh [--no-serve] [--port N]
# The page is the same core compiled by emscripten, with libxmp and libsoxr built from Debian's
# source packages; the native tree (KELP_NATIVE_BUILD, default build/) makes the font, the pictures
# and the module. Everything but the page's own files is kept in build-web/cache/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

serve=1
port=${KELP_WEB_PORT:-8000}
while [ $# -gt 0 ]; do
  case "$1" in
    --no-serve) serve=0 ;;
    --port) port=${2:?--port needs a number}; shift ;;
    *) echo "usage: $0 [--no-serve] [--port N]" >&2; exit 2 ;;
  esac
  shift
done

scripts/install-deps.sh web
export NODE_PATH=/usr/share/nodejs  # Debian's emscripten finds its optimiser's modules there
jobs=$(nproc)
native=${KELP_NATIVE_BUILD:-build}
page=build-web
cache=$page/cache
mkdir -p "$cache"

echo "== native tools and generated sources ($native)"
# Any configured tree serves; a missing one is made as scripts/run.sh makes build/.
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake --preset run -B "$native" >/dev/null
fi
cmake --build "$native" --target kelp_display kelp_stored_screens kelp-module kelp-pack -- -j"$jobs" >/dev/null

# The module as the native program carries it, behind an offsets block alone, so the page
# reads the offsets where the native program keeps them.
"$native/tools/kelp-pack" --resources-only "$native/generated/module.gdm" "$native/generated/module.name" \
  "$cache/kelp-intro.res.new"
if cmp -s "$cache/kelp-intro.res.new" "$cache/kelp-intro.res"; then
  rm "$cache/kelp-intro.res.new"
else
  mv "$cache/kelp-intro.res.new" "$cache/kelp-intro.res"
fi

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

# Debian's source package $1 unpacked as $2 (replacing it); enables Debian's source entries,
# beside the binary ones the system has, when apt knows no sources yet.
debian_source() {
  local package=$1 dest=$2
  if ! apt-cache showsrc "$package" 2>/dev/null | grep "^Package: $package\$" >/dev/null; then
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] && grep -q '^Types: deb$' "$f" || continue
      sed 's/^Types: deb$/Types: deb-src/' "$f" | "${sudo[@]}" tee "/etc/apt/sources.list.d/kelp-src-$(basename "$f")" >/dev/null
    done
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo[@]}" tee /etc/apt/sources.list.d/kelp-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update -qq
  fi
  rm -rf "$dest.fetch" "$dest"
  mkdir -p "$dest.fetch"
  (cd "$dest.fetch" && apt-get source -qq "$package" >apt-source.out 2>&1) ||
    { cat "$dest.fetch/apt-source.out" >&2; echo "web.sh: apt-get source $package failed" >&2; exit 1; }
  mv "$dest.fetch"/"$package"-*/ "$dest"
  rm -rf "$dest.fetch"
}

xmp=$cache/libxmp
if [ ! -f "$xmp/lib/libxmp.a" ]; then
  echo "== libxmp from Debian's source package"
  debian_source libxmp "$xmp"
  (
    cd "$xmp"
    emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static CFLAGS=-O2 \
      >configure.out 2>&1
    emmake make -j"$jobs" static >make.out 2>&1
  ) || { echo "web.sh: building libxmp failed; see $xmp/configure.out and $xmp/make.out" >&2; exit 1; }
fi

# The card's sound resamples through libsoxr: its plain C engines only (no SIMD, no OpenMP).
soxr=$cache/libsoxr
if [ ! -f "$soxr/lib/libsoxr.a" ]; then
  echo "== libsoxr from Debian's source package"
  debian_source libsoxr "$cache/libsoxr-source"
  # Its plain DFT's table casts stubs to the signatures it calls them with; WebAssembly traps
  # on such calls, so the stubs get those signatures.
  python3 - "$cache/libsoxr-source/src/fft4g32.c" "$cache/libsoxr-source/src/fft4g64.c" <<'PATCH' ||
import sys
stubs = [
    ("static void * null(void) {return 0;}", "static void * null(int length) {(void)length; return 0;}"),
    ("static void nothing(void) {}",
     "static void no_delete(void * setup) {(void)setup;}\n"
     "static void no_reorder(int length, void * setup, void * H, void * scratch)"
     " {(void)length; (void)setup; (void)H; (void)scratch;}"),
    ("void * setup, double * H) {lsx_safe_rdft", "void * setup, double * H, void * scratch) {(void)scratch; lsx_safe_rdft"),
    ("  (fn_t)nothing,", "  (fn_t)no_delete,"),
    ("  (fn_t)nothing,", "  (fn_t)no_reorder,"),
]
for name in sys.argv[1:]:
    text = open(name).read()
    for old, new in stubs:
        if old not in text:
            sys.exit(f"web.sh: libsoxr's {name} is not as expected: no {old!r}")
        text = text.replace(old, new, 2 if old.startswith("void * setup") else 1)
    open(name, "w").write(text)
PATCH
    exit 1
  if ! emcmake cmake -S "$cache/libsoxr-source" -B "$cache/libsoxr-build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$root/$soxr" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DWITH_CR32S=OFF -DWITH_CR64S=OFF -DWITH_DEV_TRACE=OFF \
    >"$cache/libsoxr-configure.out" 2>&1 ||
    ! cmake --build "$cache/libsoxr-build" -- -j"$jobs" >"$cache/libsoxr-make.out" 2>&1 ||
    ! cmake --install "$cache/libsoxr-build" >>"$cache/libsoxr-make.out" 2>&1; then
    echo "web.sh: building libsoxr failed; see $cache/libsoxr-configure.out and $cache/libsoxr-make.out" >&2
    exit 1
  fi
fi

echo "== the page (emscripten)"
# web/CMakePresets.json's tree, build-web/cache/web, with the inputs made above.
if ! out=$(cd web && KELP_GENERATED="$root/$native/generated" KELP_RESOURCES="$root/$cache/kelp-intro.res" \
  LIBXMP_DIR="$root/$xmp" LIBSOXR_DIR="$root/$soxr" KELP_PAGE_DIR="$root/$page" emcmake cmake --preset page 2>&1); then
  echo "$out" >&2
  exit 1
fi
(cd web && cmake --build --preset page -- -j"$jobs")

total=0
compressed=0
for f in index.html kelp-page.js kelp-audio-worklet.js kelp-intro.js kelp-intro.wasm; do
  total=$((total + $(stat -c %s "$page/$f")))
  compressed=$((compressed + $(gzip -9 -c "$page/$f" | wc -c)))
done
echo "page: $page/ ($total bytes, $compressed gzip-compressed)"

if [ "$serve" -eq 1 ]; then
  echo "Serving the intro at http://127.0.0.1:$port/ (Ctrl-C stops)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$page" "$port"
fi
