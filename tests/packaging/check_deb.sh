#!/usr/bin/env bash
# Checks a Debian package of the app against the build it came from:
#
#   bash tests/packaging/check_deb.sh PACKAGE.deb BUILD_FOLDER
#
# It must hold exactly what `cmake --install` puts under /usr, depend on the
# Qt libraries the binary links, start from an unpacked copy, and pass lintian
# without errors.
set -euo pipefail

deb=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "check_deb.sh: $*" >&2
    exit 1
}

echo "== Contents (dpkg-deb -c)"
dpkg-deb -c "$deb" | tee "$work/listing"
# Files only, as paths under the root ("usr/bin/veyra-orvix").
grep -v '^d' "$work/listing" | awk '{print $6}' | sed 's|^\./||' | sort > "$work/packaged"
cmake --install "$build" --prefix "$work/install/usr" > /dev/null
(cd "$work/install" && find . -type f | sed 's|^\./||' | sort) > "$work/installed"
diff -u "$work/installed" "$work/packaged" || fail "the package does not hold what cmake --install installs"

echo "== Dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
# Ubuntu's time_t transition renamed the Qt libraries with a "t64" suffix.
for library in libqt6core6 libqt6gui6 libqt6widgets6 libc6; do
    grep -Eq "(^|, )${library}(t64)?( |,|$)" <<< "$depends" || fail "Depends lacks $library"
done

echo "== The unpacked binary"
dpkg-deb -x "$deb" "$work/root"
version=$(dpkg-deb -f "$deb" Version)
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" \
    "$work/root/usr/bin/veyra-orvix" --version)
echo "$answer"
[[ "$answer" == "Veyra Premium Orvix PC Optimizer $version" ]] || fail "--version answered '$answer'"

echo "== lintian"
lintian --fail-on error --info "$deb"
