#!/bin/sh
# Debian's Zabbix proxy (zabbix-proxy-sqlite3) for the tests. The package
# conflicts with the Zabbix server packages that the tests need on the same
# system, so it is not installed: the libraries and programs it depends on
# are (scripts/install-missing.sh), and its files are unpacked under DIR, the
# proxy being DIR/usr/sbin/zabbix_proxy. Nothing is done when DIR holds the
# version the archive offers.
#   scripts/unpack-zabbix-proxy.sh DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
package=zabbix-proxy-sqlite3
if [ "$(id -u)" -ne 0 ]; then
  [ -x "$dir/usr/sbin/zabbix_proxy" ] ||
    echo "unpack-zabbix-proxy: $package is not unpacked in $dir (run as root to unpack it)" >&2
  exit 0
fi
version=$(apt-cache policy "$package" | sed -n 's/^ *Candidate: //p')
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  version=$(apt-cache policy "$package" | sed -n 's/^ *Candidate: //p')
fi
if [ -x "$dir/usr/sbin/zabbix_proxy" ] && [ "$(cat "$dir/.version" 2>/dev/null)" = "$version" ]; then
  exit 0
fi
download=$(mktemp -d)
chmod 755 "$download"  # apt downloads as _apt
trap 'rm -rf "$download"' EXIT INT TERM
(cd "$download" && apt-get download -qq "$package=$version")
deb=$(ls "$download"/*.deb)
# Depends: "a (>= 1), b | c, d" -> "a b d"
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g')
# shellcheck disable=SC2086
"$here/install-missing.sh" $depends
rm -rf "$dir"
mkdir -p "$(dirname "$dir")"
dpkg-deb -x "$deb" "$download/files"
echo "$version" >"$download/files/.version"
mv "$download/files" "$dir"
echo "unpack-zabbix-proxy: $package $version in $dir"
