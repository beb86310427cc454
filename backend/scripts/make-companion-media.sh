#!/usr/bin/env bash
# Makes each companion's own media, as the media host serves an adopted companion's assets
# before the application keys them: a standing pose (PNG with alpha) and a two-second
# green-screen clip of the companion breathing. Needs only ffmpeg (its librsvg decoder draws the
# artwork). Run it again after changing a look:
#   backend/scripts/make-companion-media.sh [companion id...]   (every companion by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
art="$root/resources/frontend-assets/onboarding/companions"
out="$root/backend/assets/media/companions"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The companion stands 160 x 192 (its artwork's 5:6) on a 240 x 240 green screen, feet 8 px from
# the bottom; breathing stretches it up to 4 px taller and back, 30 frames at 15 a second.
width=160
height=192
rise=4
frames=30
rate=15
canvas=240
feet=232

ids=("$@")
if [ ${#ids[@]} -eq 0 ]; then
  for file in "$art"/*.svg; do
    ids+=("$(basename "$file" .svg)")
  done
  # The companions this service adds keep their artwork beside their media.
  for file in "$out"/*/artwork.svg; do
    ids+=("$(basename "$(dirname "$file")")")
  done
fi

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

for id in "${ids[@]}"; do
  svg="$art/$id.svg"
  [ -f "$svg" ] || svg="$out/$id/artwork.svg"
  [ -f "$svg" ] || { echo "no artwork for companion $id" >&2; exit 1; }
  mkdir -p "$out/$id" "$work/$id"
  ff -width "$width" -height "$height" -i "$svg" -frames:v 1 "$out/$id/standing-pose.png"

  # Each frame is drawn from the vector artwork at its own height and laid on the green in RGB:
  # no scaling and no chroma subsampling blur the outline into the green, so keying leaves no
  # fringe. The first frame is the companion at rest, exactly the standing pose.
  for ((n = 0; n < frames; n++)); do
    h=$(awk -v n="$n" -v f="$frames" -v base="$height" -v rise="$rise" \
      'BEGIN { printf "%d", base + int(rise * (1 - cos(2 * atan2(0, -1) * n / f)) / 2 + 0.5) }')
    frame="$work/$id/height-$h.png"
    if [ ! -f "$frame" ]; then
      ff -f lavfi -i "color=c=0x00FF00:s=${canvas}x${canvas}" \
        -width "$width" -height "$h" -keep_ar 0 -i "$svg" \
        -filter_complex "[0][1]overlay=x=$(((canvas - width) / 2)):y=$((feet - h)):format=rgb" \
        -frames:v 1 "$frame"
    fi
    ln -s "$frame" "$work/$id/$(printf 'frame-%03d.png' "$n")"
  done
  # 4:4:4 keeps the colours' edges as sharp as the luma (4:2:0 would halve them into the green).
  ff -framerate "$rate" -i "$work/$id/frame-%03d.png" -frames:v "$frames" \
    -c:v libx264 -pix_fmt yuv444p -crf 28 -preset veryslow -movflags +faststart \
    -map_metadata -1 "$out/$id/green-screen-idle.mp4"
done
echo "wrote the companion media in $out"
