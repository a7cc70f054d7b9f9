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

kestrom_configure() {
  local config=$1
  shift
  local args=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
  case "$config" in
    win32) args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-i686-mingw.cmake") ;;
    win64) args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-x86_64-mingw.cmake") ;;
  esac
  if [ ! -f "build/$config/CMakeCache.txt" ]; then
    cmake -S . -B "build/$config" "${args[@]}" "$@"
  fi
}
