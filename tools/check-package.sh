#!/usr/bin/env bash
# Builds the Debian package in its own Release build folder (build-package/) and checks it as
# a Debian user's tools would: lintian with no errors or warnings, the desktop entry under
# desktop-file-validate, the AppStream metadata under appstreamcli (without the network),
# every icon size present, and the bash completion's answers. A checking tool that is not
# installed is reported and its check skipped; tools/install-deps.sh installs them all.
#
#   tools/check-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=build-package
failures=0
fail() { echo "check-package: FAILED: $*" >&2; failures=$((failures + 1)); }
skip() { echo "check-package: $1 is not installed, skipping its check"; }
have() { command -v "$1" >/dev/null 2>&1; }

launcher=()
have ccache && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCARTOLAN_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$BUILD"
rm -f "$BUILD"/cartolan_*.deb
(cd "$BUILD" && cpack >/dev/null)
deb=$(ls "$BUILD"/cartolan_*.deb)
echo "check-package: built $deb"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
share=$tree/usr/share

if have lintian; then
    # Run as root here, lintian says so on standard error; that is not a finding.
    if ! lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2); then
        fail "lintian reports errors or warnings"
    fi
else
    skip lintian
fi

if have desktop-file-validate; then
    # Its hints (two main categories, say) exit with 0: any word from it is a finding.
    report=$(desktop-file-validate "$share/applications/cartolan.desktop" 2>&1) && [ -z "$report" ] ||
        fail "desktop-file-validate: $report"
else
    skip desktop-file-validate
fi

if have appstreamcli; then
    appstreamcli validate --no-net --pedantic "$share/metainfo/com.brimvex.cartolan.metainfo.xml" ||
        fail "appstreamcli validate"
else
    skip appstreamcli
fi

for want in man/man1/cartolan.1.gz man/man1/cartolan-search.1.gz man/man1/cartolan-watch.1.gz \
    man/man1/cartolan-source.1.gz \
    doc/cartolan/copyright \
    doc/cartolan/changelog.gz bash-completion/completions/cartolan-search \
    icons/hicolor/scalable/apps/cartolan.svg \
    icons/hicolor/scalable/mimetypes/application-x-cartolan-results.svg \
    cartolan/presets/shopify.json cartolan/presets/woocommerce.json cartolan/presets/schemaorg.json; do
    [ -s "$share/$want" ] || fail "the package lacks /usr/share/$want"
done
# The demo shops' sources name ports on 127.0.0.1: the build tree's, never the package's.
[ ! -e "$share/cartolan/sources" ] || fail "the package holds the demo's sources in /usr/share/cartolan/sources"
for size in 16 22 24 32 48 64 128 256; do
    for icon in apps/cartolan mimetypes/application-x-cartolan-results; do
        png=$share/icons/hicolor/${size}x${size}/$icon.png
        if [ ! -s "$png" ]; then
            fail "the package lacks ${png#"$tree"}"
        elif have file && ! file "$png" | grep -q "PNG image data, $size x $size,"; then
            fail "${png#"$tree"} is not a $size x $size PNG"
        fi
    done
done

# The completion, driven as bash would drive it. bash-completion's helpers are stood in for,
# so this needs only bash.
complete_words() {
    bash -c '
        _init_completion() { words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; }
        _filedir() { :; }
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _cartolan_search
        printf "%s\n" "${COMPREPLY[@]}"' complete "$share/bash-completion/completions/cartolan-search" "$@"
}
check_completion() {
    local expected=$1
    shift
    local got
    got=$(complete_words "$@" | sort | paste -sd '|')
    [ "$got" = "$expected" ] || fail "completing '$*' gave '$got', not '$expected'"
}
check_completion 'Greeting\ Cards' cartolan-search --category gre
check_completion 'Computer\ Hardware|Computer\ Software' cartolan-search --category "'Comp"
check_completion '--verbose|--version' cartolan-search --ver
[ "$(complete_words cartolan-search --category '' | wc -l)" = 13 ] || fail "completion does not offer the 13 categories"

for want in lib/systemd/user/cartolan-watch.service lib/systemd/user/cartolan-watch.timer \
    lib/cartolan/cartolan-watch lib/cartolan/modules/libcartolan-watch.so lib/cartolan/modules/libcartolan-chart.so \
    lib/cartolan/cartolan-source bin/cartolan-source; do
    [ -s "$tree/usr/$want" ] || fail "the package lacks /usr/$want"
done
if have systemd-analyze; then
    systemd-analyze verify --user "$tree/usr/lib/systemd/user/cartolan-watch.timer" 2>/dev/null ||
        echo "check-package: systemd-analyze could not verify the timer here (no user manager); skipped"
fi

if [ "$failures" -gt 0 ]; then
    echo "check-package: $failures check(s) failed" >&2
    exit 1
fi
echo "check-package: the package and its metadata are clean"
