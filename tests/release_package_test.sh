#!/usr/bin/env bash
# The package as it is released (tools/package: a Release build, stripped and compressed), checked as a Debian
# administrator would check it, then installed into a fresh Debian 12 root with apt and started there for two
# accounts that share the workstation's settings in /etc/xdg/Vornic_Client/options.ini.
#   tests/release_package_test.sh [PACKAGE.deb]   without a package, tools/package builds one
# It needs root (debootstrap, chroot, the /proc mount) and Debian's mirror for the fresh root and the dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
((EUID == 0)) || fail "the install into a fresh root needs root (debootstrap and chroot)"

deb=${1:-}
[[ -n $deb ]] || deb=$(tools/package | tail -n 1)
[[ -f $deb ]] || fail "no package $deb"
deb=$(realpath "$deb")

# Debian's own checks: no error or warning of lintian; the informational tags that stay are explained in README
# ("Installing"). Lintian refuses nothing for running as root but says so; that line is not a finding.
lintian --pedantic --fail-on error,warning "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --pedantic --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"

work=$(mktemp -d /var/tmp/vornic-release-test.XXXXXX)
root="$work/root"
cleanup() {
  pkill -KILL -f "^/usr/bin/VornicClient" 2>/dev/null || true
  if mountpoint -q "$root/proc" 2>/dev/null; then umount "$root/proc" || umount -l "$root/proc"; fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

dpkg-deb -x "$deb" "$work/extracted"
# The hardening Debian builds with; control flow protection is left out as Debian 12 builds its own packages
# without it (its C runtime objects are not marked for it, so no program linked with them can be).
hardening-check --nocfprotection "$work/extracted/usr/bin/VornicClient" \
  "$work/extracted/usr/lib/vornic-client/make_database" || fail "hardening-check"

# A fresh Debian 12 with nothing but its minimal base, from the mirror the machine's apt uses.
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log"; fail "debootstrap"; }
cp "$deb" "$root/tmp/"
chroot "$root" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  --no-install-recommends /tmp/$(basename "$deb")" >"$work/apt.log" 2>&1 ||
  { tail -n 20 "$work/apt.log"; fail "apt could not install the package with its dependencies"; }
chroot "$root" man -w VornicClient >/dev/null 2>&1 || [[ -f $root/usr/share/man/man1/VornicClient.1.gz ]] ||
  fail "no manual page VornicClient(1) installed"

# Two accounts; the administrator's settings for both, written once. Anna keeps them; Boris's own file raises the log
# level key by key. Neither account's file is written by the administrator.
mount -t proc proc "$root/proc"
chroot "$root" useradd --create-home anna
chroot "$root" useradd --create-home boris
mkdir -p "$root/etc/xdg/Vornic_Client"
printf '[Log]\nlevel=off\n[Update]\nenabled=0\n' >"$root/etc/xdg/Vornic_Client/options.ini"
system_digest=$(sha256sum <"$root/etc/xdg/Vornic_Client/options.ini")
mkdir -p "$root/home/boris/.local/share/Vornic_Client"
printf '[Log]\nlevel=info\n' >"$root/home/boris/.local/share/Vornic_Client/options.ini"
chroot "$root" chown -R boris:boris /home/boris/.local

run_as() {
  local account=$1
  local data="$root/home/$account/.local/share/Vornic_Client"
  chroot --userspec="$account:$account" "$root" env -i HOME="/home/$account" LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen /usr/bin/VornicClient >"$work/$account.out" 2>&1 &
  local client=$!
  for _ in $(seq 100); do
    [[ -f $data/DB/FB_PROJECT.GDB ]] && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
  done
  sleep 2
  kill -0 "$client" 2>/dev/null || { cat "$work/$account.out"; fail "$account: the client ended by itself"; }
  kill -TERM "$client"
  local status=0
  wait "$client" || status=$?
  [[ $status == 0 ]] || { cat "$work/$account.out"; fail "$account: the client ended with $status"; }
  [[ -f $data/DB/FB_PROJECT.GDB ]] || fail "$account: the delivered database was not copied into the data folder"
  grep -q '^\[TForm1\]' "$data/options.ini" || fail "$account: the main window did not close as after a normal run"
  # The administrator's keys stay in the administrator's file.
  ! grep -q '^\[Update\]' "$data/options.ini" || fail "$account: the workstation's settings were copied"
}
run_as anna
run_as boris

[[ ! -e $root/home/anna/.local/share/Vornic_Client/log/VornicClient.log ]] ||
  fail "anna: the workstation's [Log] level=off was not kept"
grep -q ' INFO  *start: ' "$root/home/boris/.local/share/Vornic_Client/log/VornicClient.log" ||
  fail "boris: his own [Log] level=info did not override the workstation's"
[[ $(sha256sum <"$root/etc/xdg/Vornic_Client/options.ini") == "$system_digest" ]] ||
  fail "the workstation's settings file was written"
echo "$(basename "$deb"): lintian clean, hardened, installed by apt on a fresh Debian 12, run by two accounts"
