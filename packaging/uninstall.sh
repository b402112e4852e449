#!/bin/sh
# Takes away what install.sh installed: yours, or with --system everyone's (/usr/local).
set -eu
if [ "${1:-}" = "--system" ]; then
    vst3=/usr/local/lib/vst3 lv2=/usr/local/lib/lv2 clap=/usr/local/lib/clap bin=/usr/local/bin share=/usr/local/share
else
    vst3=$HOME/.vst3 lv2=$HOME/.lv2 clap=$HOME/.clap bin=$HOME/.local/bin share=$HOME/.local/share
fi
rm -rf "$vst3/NORVA Saturator.vst3" "$lv2/NORVA Saturator.lv2"
rm -f "$clap/NORVA Saturator.clap" "$bin/norva-saturator" "$bin/norva-render" "$share/applications/norva-saturator.desktop" \
    "$share/icons/hicolor/256x256/apps/norva-saturator.png"
echo "NORVA Saturator removed from $vst3, $lv2, $clap and $bin"
