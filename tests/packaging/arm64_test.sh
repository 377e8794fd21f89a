#!/bin/sh
# The arm64 packages (scripts/package.sh arm64): their architecture fields,
# programs built for arm64 and stripped, the same files as the amd64
# packages; then each installed for real on an arm64 Debian 12 system
# (tests/packaging/arm64_root.sh) that runs through qemu-user: the .deb by that
# system's own dpkg, with tests/packaging/package_test.sh running there, the .rpm
# with rpm --root (tests/packaging/rpm_test.sh); in both, Debian's arm64 Zabbix
# agent and agent 2 answer every key, and removal leaves no agent file. Each
# install goes into its own throwaway overlay of the cached root, in a
# private mount namespace. Needs root.
#   tests/packaging/arm64_test.sh ARM64.deb ARM64.rpm AMD64.deb AMD64.rpm
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ARM64_TEST_NAMESPACE:-}" ]; then
  ARM64_TEST_NAMESPACE=1 exec unshare --mount --propagation private /bin/sh "$0" "$@"
fi
. "$here/../support/expect.sh"
deb=$1 rpm=$2 deb_amd64=$3 rpm_amd64=$4
base=$("$here/arm64_root.sh")
work=$(mktemp -d /var/tmp/arm64_test.XXXXXX)
cleanup() {
  for dir in "$work"/*.root; do
    [ ! -d "$dir" ] || umount -R "$dir" 2>/dev/null || true
  done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT PIPE TERM

expect "the .deb is for arm64" arm64 "$(dpkg-deb -f "$deb" Architecture)"
expect "the .rpm is for aarch64" aarch64 "$(rpm -qp --qf '%{ARCH}' "$rpm" 2>/dev/null)"

# Path, mode, owner and link target of every file, less sizes and dates;
# in the RPM's links from /usr/lib/.build-id/, each program's build ID (the
# link's name and its directory) is left out.
deb_files() { dpkg-deb -c "$1" | awk '{ $3 = $4 = $5 = ""; print }'; }
rpm_files() {
  rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILENAMES} %{FILELINKTOS}\n]' "$1" 2>/dev/null |
    sed -E 's,(/usr/lib/\.build-id/)[0-9a-f]{2}(/[0-9a-f]+)?,\1XX\2,; s,(/usr/lib/\.build-id/XX/)[0-9a-f]+,\1ID,' | sort -u
}
expect "the .deb holds what the amd64 one holds" "$(deb_files "$deb_amd64")" "$(deb_files "$deb")"
expect "the .rpm holds what the amd64 one holds" "$(rpm_files "$rpm_amd64")" "$(rpm_files "$rpm")"

mkdir "$work/deb" "$work/rpm"
dpkg-deb -x "$deb" "$work/deb"
cp "$rpm" "$work/package.rpm"
(cd "$work" && rpm2archive package.rpm && tar -xzf package.rpm.tgz -C rpm)
for kind in deb rpm; do
  expect "the .$kind's programs are arm64's, stripped" "" \
    "$(cd "$work/$kind/usr/bin" && file storelist storeusage storedetail reportcell |
       grep -v 'ELF 64-bit LSB executable, ARM aarch64, .*, stripped$' || true)"
done

# root NAME: a fresh overlay of the arm64 system on $work/NAME.root, with /proc.
root() {
  mkdir "$work/$1.root" "$work/$1.upper" "$work/$1.work"
  mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/$1.upper,workdir=$work/$1.work" "$work/$1.root"
  mount -t proc proc "$work/$1.root/proc"
}

echo "== the .deb on arm64: tests/packaging/package_test.sh in the arm64 system"
root deb
src=$work/deb.root/var/tmp/src
mkdir -p "$src/tests" "$src/examples" "$src/scripts"
for dir in packaging agent support; do cp -R "$here/../$dir" "$src/tests/$dir"; done
cp "$here/../../scripts/with-data-dir.sh" "$src/scripts/"
cp -R "$here/../../examples/reports" "$src/examples/reports"
cp "$deb" "$work/deb.root/var/tmp/package.deb"
chroot "$work/deb.root" /var/tmp/src/tests/packaging/package_test.sh /var/tmp/package.deb ||
  expect "package_test.sh passes in the arm64 system" 0 $?

echo "== the .rpm on arm64: tests/packaging/rpm_test.sh into the arm64 system"
root rpm
"$here/rpm_test.sh" "$rpm" "$work/rpm.root" || expect "rpm_test.sh passes into the arm64 system" 0 $?
finish
