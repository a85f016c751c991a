# Sourced by scripts/setup and scripts/platforms.
#
# debian_packages NAME...: installs those of the named Debian packages that are
# missing, with apt-get, when this runs as root on a machine that has apt-get;
# elsewhere it says which are missing and installs nothing. Either way, the
# packages still missing are left in the array missing_packages.
debian_packages() {
  missing_packages=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing_packages+=("$package")
  done
  if [ ${#missing_packages[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "== installing the Debian packages ${missing_packages[*]}"
    apt-get update && apt-get install -y "${missing_packages[@]}"
    missing_packages=()
  else
    local why="not root"
    command -v apt-get >/dev/null || why="no apt-get"
    echo "== missing Debian packages, not installed ($why): ${missing_packages[*]}"
  fi
}

# have_packages NAME...: true when none of the named packages is missing.
have_packages() {
  local package
  for package in "$@"; do
    [[ " ${missing_packages[*]} " != *" $package "* ]] || return 1
  done
}
