#!/usr/bin/env bash
# Checks that every package configuration CMake found in BUILD_DIR belongs to a
# package that scripts/install-deps.sh installs, directly or through the Depends
# and Pre-Depends of those (Recommends are not installed, so they do not count).
# A build that only works because of a hand-installed package fails here.
# usage: scripts/check-deps.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || { echo "check-deps: no CMake cache in $build" >&2; exit 1; }

listed=$(sed -n '/^[[:space:]]*packages=(/,/^[[:space:]]*)/p' scripts/install-deps.sh |
  sed 's/#.*//; s/packages=(//; s/)//' | tr -s ' \t' '\n' | grep -E '^[a-z0-9][a-z0-9.+-]+$' | sort -u)
[ -n "$listed" ] || { echo "check-deps: cannot read the package list of scripts/install-deps.sh" >&2; exit 1; }

depends() {
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $listed 2>/dev/null | grep -E '^[a-z0-9]' | sed 's/:.*//' | sort -u
}
closure=$(depends)
if ! grep -qx "$(echo "$listed" | head -n1)" <<<"$closure"; then
  # apt-cache knows nothing yet: read the package lists once.
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  closure=$(depends)
fi

missing=()
while IFS= read -r dir; do
  [ -d "$dir" ] || continue
  config=$(ls "$dir"/*.cmake 2>/dev/null | head -n1) || true
  [ -n "$config" ] || continue
  owner=$(dpkg -S "$config" 2>/dev/null | head -n1 | sed 's/:.*//; s/,.*//') || true
  [ -n "$owner" ] || continue
  grep -qx "$owner" <<<"$closure" || missing+=("$owner ($(basename "$dir"))")
done < <(grep -E '^[A-Za-z0-9_]+_DIR:PATH=/' "$build/CMakeCache.txt" | sed 's/^[^=]*=//' | sort -u)

# pkg-config modules: the .pc file each one was found through.
while IFS= read -r module; do
  pc=$(pkg-config --variable=pcfiledir "$module" 2>/dev/null)/$module.pc
  owner=$(dpkg -S "$pc" 2>/dev/null | head -n1 | sed 's/:.*//; s/,.*//') || true
  [ -n "$owner" ] || continue
  grep -qx "$owner" <<<"$closure" || missing+=("$owner ($module.pc)")
done < <(grep -E '^[A-Za-z0-9_]+_MODULE_NAME:INTERNAL=.' "$build/CMakeCache.txt" | sed 's/^[^=]*=//' | sort -u)

if [ ${#missing[@]} -gt 0 ]; then
  echo "check-deps: found by the build but not installed by scripts/install-deps.sh:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "check-deps: every package the build found is installed by scripts/install-deps.sh"
