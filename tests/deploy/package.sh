#!/bin/bash
# make package's Debian package, checked as a distribution checks it: the files where they
# belong (programs and modules in /usr/lib/norvale, links in /usr/bin, menu entry, MIME types,
# hicolor icons at several sizes, manual page, AppStream data, copyright and changelog), the
# dependencies dpkg-shlibdeps found, and desktop-file-validate, appstreamcli validate and
# lintian without an error.
#   package.sh BUILD-FOLDER
set -uo pipefail
build=$(cd "$1" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli lintian; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/norvale_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAILED: no norvale_*.deb"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
root=$work/root

# Where the files are.
for path in usr/lib/norvale/norvale usr/lib/norvale/norvale-cli usr/lib/norvale/norvale-start \
  usr/lib/norvale/quill-imaging-helper usr/lib/norvale/policy.xml usr/lib/norvale/config.ini.in \
  usr/share/applications/norvale.desktop usr/share/mime/packages/norvale.xml \
  usr/share/icons/hicolor/scalable/apps/norvale.svg usr/share/man/man1/norvale-cli.1.gz \
  usr/share/doc/norvale/copyright usr/share/doc/norvale/changelog.Debian.gz; do
  [ -e "$root/$path" ] || fail "/$path is missing"
done
ls "$root"/usr/lib/norvale/*QuillImageConvert2022* >/dev/null 2>&1 || fail "the imaging module is missing"
for program in norvale norvale-cli; do
  [ -L "$root/usr/bin/$program" ] && [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program is not a link to a program"
done
for size in 16 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/norvale.png
  got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$icon" 2>/dev/null)
  [ "$got" = "${size}x${size}" ] || fail "icon ${size}x${size} is '$got'"
done
[ -z "$(find "$root" -path '*/mime/*' -name 'mime.cache' -o -path '*/mime/image' -print)" ] || fail "a MIME cache was packaged"
[ -z "$(find "$root" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "files outside /usr: $(ls "$root")"
zcat "$root/usr/share/man/man1/norvale-cli.1.gz" | grep -q -- 'files\\-from' || fail "the manual page lacks --files-from"
grep -qx 'Exec=/usr/bin/norvale %F' "$root/usr/share/applications/norvale.desktop" || fail "the menu entry does not start /usr/bin/norvale"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libmagickcore-6.q16 libheif1 libc6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# The validators.
desktop-file-validate "$root/usr/share/applications/norvale.desktop" >"$work/desktop.log" 2>&1
grep -i 'error' "$work/desktop.log" && fail "desktop-file-validate reports errors"
appstreamcli validate --no-net --explain "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 \
  || { cat "$work/appstream.log"; fail "appstreamcli validate reports problems"; }
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
grep '^E:' "$work/lintian.log" && fail "lintian reports errors"
grep '^W:' "$work/lintian.log"  # shown, not failed
[ "$status" -eq 0 ] && echo "$(basename "$deb"): files in place; desktop-file-validate, appstreamcli and lintian without errors"
exit "$status"
