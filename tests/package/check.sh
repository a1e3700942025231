#!/usr/bin/env bash
# Builds the .deb, runs lintian on it (any error fails), installs it with dpkg,
# checks what it put where and that its desktop entry validates, then removes
# it again.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/velloscape_0.1.5_*.deb | head -n 1)
echo "package: $deb"

fail() { echo "package check failed: $*" >&2; exit 1; }
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh installs it)"
lintian_status=0
report=$(lintian --fail-on error "$deb" 2>&1) || lintian_status=$?
grep -v '^running with root privileges' <<<"$report" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors"
$sudo dpkg -i "$deb" >/dev/null
trap '$sudo dpkg -r velloscape >/dev/null' EXIT

[ -x /usr/bin/velloscape ] || fail "no /usr/bin/velloscape"
[ -f /usr/share/icons/hicolor/128x128/apps/velloscape.png ] || fail "no hicolor icon"
[ -f /usr/share/doc/velloscape/installer_notes.rtf ] || fail "no licence text"
[ -f /usr/share/doc/velloscape/copyright ] || fail "no copyright file"
dpkg -L velloscape | grep -x /usr/share/man/man1/velloscape.1.gz >/dev/null || fail "no velloscape(1) manual page"
desktop=/usr/share/applications/velloscape.desktop
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -q '^MimeType=.*x-scheme-handler/velloscape;' "$desktop" || fail "no velloscape: handler"
grep -q '^Exec=velloscape %u$' "$desktop" || fail "the link must be the only argument"
[ "$(dpkg-query -W -f='${Version}' velloscape)" = "0.1.5" ] || fail "wrong version"
[ "$(dpkg-query -W -f='${Recommends}' velloscape)" = "pkexec, xdg-utils" ] || fail "the updater's programs are not recommended"
echo "package check: 1 passed, 0 failed"
