#!/bin/sh
# Installs NORVA Saturator from this folder: for you alone (~/.vst3, ~/.lv2, ~/.clap, ~/.local), or with
# --system for everyone (/usr/local; run it with sudo). uninstall.sh takes it away again.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--system" ]; then
    vst3=/usr/local/lib/vst3 lv2=/usr/local/lib/lv2 clap=/usr/local/lib/clap bin=/usr/local/bin share=/usr/local/share
else
    [ "$(id -u)" -ne 0 ] || echo "install.sh: installing into root's own folders; for everyone: install.sh --system"
    vst3=$HOME/.vst3 lv2=$HOME/.lv2 clap=$HOME/.clap bin=$HOME/.local/bin share=$HOME/.local/share
fi
mkdir -p "$vst3" "$lv2" "$clap" "$bin" "$share/applications" "$share/icons/hicolor/256x256/apps"
rm -rf "$vst3/NORVA Saturator.vst3" "$lv2/NORVA Saturator.lv2"
cp -R "$here/NORVA Saturator.vst3" "$vst3/"
cp -R "$here/NORVA Saturator.lv2" "$lv2/"
cp "$here/NORVA Saturator.clap" "$clap/"
cp "$here/bin/norva-saturator" "$here/bin/norva-render" "$bin/"
sed "s|^Exec=.*|Exec=$bin/norva-saturator|" "$here/doc/norva-saturator.desktop" >"$share/applications/norva-saturator.desktop"
cp "$here/doc/norva-saturator.png" "$share/icons/hicolor/256x256/apps/"
echo "NORVA Saturator $(cat "$here/VERSION") installed:"
echo "  $vst3/NORVA Saturator.vst3"
echo "  $lv2/NORVA Saturator.lv2"
echo "  $clap/NORVA Saturator.clap"
echo "  $bin/norva-saturator (the standalone app) and $bin/norva-render"
# Built on Debian 12: a system without one of the shared libraries it links says so here.
if command -v ldd >/dev/null; then
    missing=$(for f in "$bin/norva-saturator" "$bin/norva-render" "$vst3/NORVA Saturator.vst3"/Contents/*/*.so \
                  "$lv2/NORVA Saturator.lv2"/*.so "$clap/NORVA Saturator.clap"; do ldd "$f" 2>/dev/null; done | awk '/not found/ { print $1 }' | sort -u)
    if [ -n "$missing" ]; then
        echo "install.sh: these shared libraries are missing here; install them with your distribution's packages:"
        echo "$missing" | sed 's/^/  /'
    fi
fi
