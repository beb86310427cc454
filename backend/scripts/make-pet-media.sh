#!/usr/bin/env bash
# Makes the pet media the local back end serves: a standing pose and a green-screen idle clip
# of one of our companions. Needs chromium and ffmpeg; run it again after changing the art.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
art="$here/../resources/frontend-assets/onboarding/companions/abe495c2-2a5f-4528-a2ef-6a1d7e242650.svg"
out="$here/assets/media"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

chromium --headless --no-sandbox --disable-gpu --window-size=200,240 \
  --default-background-color=00000000 --screenshot="$work/companion.png" "file://$art" 2>/dev/null
ffmpeg -hide_banner -loglevel error -y -i "$work/companion.png" -vf scale=160:192 \
  "$out/standing-pose.png"
# The companion breathing on a green screen, as generated clips arrive before keying.
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "color=c=0x00FF00:s=240x240:d=2:r=15" \
  -loop 1 -i "$work/companion.png" \
  -filter_complex "[1]scale=160:192[c];[0][c]overlay=x=40:y='40+4*sin(2*PI*t)':shortest=1,format=yuv420p" \
  -c:v libx264 -crf 28 -preset veryslow -movflags +faststart "$out/green-screen-idle.mp4"
echo "made $out/standing-pose.png and $out/green-screen-idle.mp4"
