#!/bin/sh
# Writes the network aircraft's shapes in this folder from the Zev's: the
# same faces painted in the four camouflage greens that the network game
# swaps for each player's shades (light grey -> zevcamo1, grey -> zevcamo2,
# dark grey -> zevcamo3), so that every player's aircraft wears its own.
# The canopy, the exhausts and the tyres keep their colours.  Run it again
# after changing one of the Zev's shapes.
set -e
here=$(cd "$(dirname "$0")" && pwd)
for name in zev zev_lo zev_lw zev_lw_lo zev_rw zev_rw_lo zev_lr zev_lr_lo zev_rr zev_rr_lo \
            zevdeb_lw zevdeb_rw zevdeb_lr zevdeb_rr; do
    {
        echo "# Written by paint.sh from ../$name.shp: the network aircraft's paint."
        sed -e 's/colour zevlight\b/colour zevcamo1/' -e 's/colour zevgrey\b/colour zevcamo2/' \
            -e 's/colour zevdark\b/colour zevcamo3/' "$here/../$name.shp"
    } >"$here/$name.shp"
done
