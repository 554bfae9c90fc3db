#!/usr/bin/env bash
# Builds the intro's page into build-web/ and serves it on 127.0.0.1.
#   web.sh [--no-serve] [--port N]
# The page is the same core compiled by emscripten, with libxmp built from Debian's source
# package; the native tree (KELP_NATIVE_BUILD, default build/) makes the font, the pictures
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
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELP_TESTS=OFF -DKELP_BENCH=OFF >/dev/null
fi
cmake --build "$native" --target kelp_display kelp_stored_screens kelp-module kelp-pack -- -j"$jobs" >/dev/null

# The module as the native program carries it: packed behind a program that is only its
# offsets block, so the page reads the offsets where the native program keeps them.
printf 'KELP:RESOURCES\0\0\0\0\0\0\0\0\0\0' >"$cache/offsets-only.program"
"$native/tools/kelp-pack" "$cache/offsets-only.program" "$native/generated/module.gdm" \
  "$native/generated/module.name" "$cache/kelp-intro.res.new"
if cmp -s "$cache/kelp-intro.res.new" "$cache/kelp-intro.res"; then
  rm "$cache/kelp-intro.res.new"
else
  mv "$cache/kelp-intro.res.new" "$cache/kelp-intro.res"
fi

xmp=$cache/libxmp
if [ ! -f "$xmp/lib/libxmp.a" ]; then
  echo "== libxmp from Debian's source package"
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  if ! apt-cache showsrc libxmp 2>/dev/null | grep -q '^Package: libxmp'; then
    # Debian's source entries, beside the binary ones the system has.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] && grep -q '^Types: deb$' "$f" || continue
      sed 's/^Types: deb$/Types: deb-src/' "$f" | "${sudo[@]}" tee "/etc/apt/sources.list.d/kelp-src-$(basename "$f")" >/dev/null
    done
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo[@]}" tee /etc/apt/sources.list.d/kelp-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update -qq
  fi
  rm -rf "$cache/libxmp-source" "$xmp"
  mkdir -p "$cache/libxmp-source"
  (cd "$cache/libxmp-source" && apt-get source -qq libxmp >apt-source.out 2>&1) ||
    { cat "$cache/libxmp-source/apt-source.out" >&2; echo "web.sh: apt-get source libxmp failed" >&2; exit 1; }
  mv "$cache"/libxmp-source/libxmp-*/ "$xmp"
  rm -rf "$cache/libxmp-source"
  (
    cd "$xmp"
    emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static CFLAGS=-O2 \
      >configure.out 2>&1
    emmake make -j"$jobs" static >make.out 2>&1
  ) || { echo "web.sh: building libxmp failed; see $xmp/configure.out and $xmp/make.out" >&2; exit 1; }
fi

echo "== the page (emscripten)"
if ! out=$(emcmake cmake -S web -B "$cache/web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKELP_GENERATED="$root/$native/generated" -DKELP_RESOURCES="$root/$cache/kelp-intro.res" \
  -DLIBXMP_DIR="$root/$xmp" -DKELP_PAGE_DIR="$root/$page" 2>&1); then
  echo "$out" >&2
  exit 1
fi
cmake --build "$cache/web" -- -j"$jobs"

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
