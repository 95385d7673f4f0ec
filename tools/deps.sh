# Sourced by ./run and ./test: installs the Debian packages the build needs.
TRUNDLO_PACKAGES=(
    cmake ninja-build ccache g++ pkg-config
    libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core libstb-dev
    libbox2d-dev nlohmann-json3-dev libcurl4-openssl-dev libcpp-httplib-dev
    libsqlite3-dev libssl-dev libcli11-dev
    libgtest-dev libgmock-dev libbenchmark-dev libtweeny-dev
    jq sqlite3
)

trundlo_install_deps() {
    local extra=("$@") missing=() pkg
    for pkg in "${TRUNDLO_PACKAGES[@]}" "${extra[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
}

trundlo_build() {
    local preset=$1
    if [ ! -f "build/$preset/build.ninja" ]; then
        cmake --preset "$preset" >/dev/null
    fi
    cmake --build --preset "$preset"
}
