# Shared by the scripts: installs what scripts/packages.txt lists and is missing, then builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

install_packages() {
    local missing=()
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done <scripts/packages.txt
    [[ ${#missing[@]} -eq 0 ]] && return 0
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    echo "installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs() { echo "${ORVANTO_JOBS:-$(nproc)}"; }

# build_preset PRESET [TARGET...]: configures and builds the preset, only the given targets if any.
build_preset() {
    local preset="$1"
    shift
    cmake --preset "$preset" ${ORVANTO_CMAKE_ARGS:-} >/dev/null
    if [[ $# -gt 0 ]]; then
        cmake --build --preset "$preset" -j "$(jobs)" --target "$@"
    else
        cmake --build --preset "$preset" -j "$(jobs)"
    fi
}

# Starts a command without the right to set the clock, power off, touch ports or the console.
without_machine_rights() {
    if [[ $(id -u) -eq 0 ]]; then
        setpriv --bounding-set=-sys_time,-sys_boot,-sys_rawio,-sys_tty_config -- "$@"
    else
        "$@"
    fi
}
