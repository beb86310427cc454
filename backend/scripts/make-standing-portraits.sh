#!/usr/bin/env bash
# Draws the built-in companions' standing portraits that the application packages: a PNG with
# a transparent background per companion, resources/companions/<id>/standing.png, which the
# built-in catalogue names and the certificate's portrait analysis measures. Needs only ffmpeg
# (its librsvg decoder draws the artwork). Run it again after changing a look:
#   backend/scripts/make-standing-portraits.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
art="$root/resources/frontend-assets/onboarding/companions"
out="$root/resources/companions"

# Twice the artwork's 200 x 240, so the certificate's zoom stays sharp.
width=400
height=480

for svg in "$art"/*.svg; do
  id=$(basename "$svg" .svg)
  mkdir -p "$out/$id"
  ffmpeg -hide_banner -loglevel error -nostdin -y -width "$width" -height "$height" -i "$svg" \
    -frames:v 1 -pix_fmt rgba "$out/$id/standing.png"
done
echo "wrote the standing portraits in $out"
