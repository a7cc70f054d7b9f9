# Shared by the scripts: package installation and the three build configurations
# (native; win32, i686, for first-generation plug-ins; win64, x86-64, for
# second-generation ones).

KESTROM_PACKAGES=(
  cmake ninja-build googletest g++ pkg-config
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64
  ffmpeg python3
  libbenchmark-dev libyuv-dev libswscale-dev
  clang libclang-rt-14-dev
)

kestrom_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs only what is missing, so a prepared machine skips apt entirely.
kestrom_install_packages() {
  local missing=()
  local pkg
  for pkg in "${KESTROM_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  if [ "${#missing[@]}" -eq 0 ]; then return 0; fi
  echo "== installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    kestrom_as_root dpkg --add-architecture i386
  fi
  kestrom_as_root apt-get update
  DEBIAN_FRONTEND=noninteractive kestrom_as_root apt-get install -y --no-install-recommends "${missing[@]}"
}

# Some machines (virtual ones whose host runs 64-bit user code only) refuse
# to start any 32-bit Linux program, and with it Wine's 32-bit loader: there
# no 32-bit Windows program can run, and Debian's `wine` command, which
# prefers that loader, fails for 64-bit ones too. kestrom_use_wine64_only
# then puts commands named wine and wine-stable first on PATH that start
# Wine's 64-bit loader, and exports KESTROM_WINE_64_ONLY=1 (the test prefix
# is then complete without its 32-bit half). Returns 1 on a machine that
# runs 32-bit programs, where nothing changes.
kestrom_machine_runs_i386() {
  local loader=/usr/lib/wine/wine
  # Without the 32-bit loader installed there is nothing to ask; the
  # install will bring it.
  [ -e "$loader" ] || return 0
  "$loader" --version > /dev/null 2>&1
  [ $? -ne 126 ]
}

kestrom_use_wine64_only() {
  kestrom_machine_runs_i386 && return 1
  local shims="$PWD/build/wine64-only"
  mkdir -p "$shims"
  local name
  for name in wine wine-stable; do
    cat > "$shims/$name" <<'SHIM'
#!/bin/sh
# Wine's 64-bit loader, on a machine that cannot start its 32-bit one.
export WINELOADER="${WINELOADER:-/usr/lib/wine/wine64}"
exec /usr/lib/wine/wine64 "$@"
SHIM
    chmod +x "$shims/$name"
  done
  case ":$PATH:" in *":$shims:"*) ;; *) export PATH="$shims:$PATH" ;; esac
  export KESTROM_WINE_64_ONLY=1
  return 0
}

kestrom_configure() {
  local config=$1
  shift
  local args=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
  case "$config" in
    win32) args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-i686-mingw.cmake") ;;
    win64) args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-x86_64-mingw.cmake") ;;
  esac
  case "$config" in
    win*)
      # The emulator ctest runs the programs with: the wine that PATH gives
      # now (the 64-bit loader's on a machine without 32-bit programs).
      local wine
      wine=$(command -v wine) && args+=(-DKESTROM_WINE="$wine")
      if [ -f "build/$config/CMakeCache.txt" ] && [ -n "$wine" ] &&
         ! grep -qxF "KESTROM_WINE:FILEPATH=$wine" "build/$config/CMakeCache.txt"; then
        cmake -S . -B "build/$config" -DKESTROM_WINE="$wine" > /dev/null
      fi
      ;;
  esac
  if [ ! -f "build/$config/CMakeCache.txt" ]; then
    cmake -S . -B "build/$config" "${args[@]}" "$@"
  fi
}
