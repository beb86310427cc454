#!/usr/bin/env bash
# Makes the pet media the local back end serves: a standing pose, a green-screen idle clip and
# the wellness clips, of one of our companions. Needs chromium and ffmpeg; run it again after
# changing the art.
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

# The wellness clips: each its own short clip on the same green screen, with its number and a
# colour band of its own, so that a screenshot tells which one plays.
mkdir -p "$out/wellness"
colours=(29:0xE0604A 30:0xF2A541 31:0xF5D547 32:0x8CC152 33:0x3BAFDA 34:0x4A89DC
  35:0x967ADC 36:0xD770AD 37:0xAAB2BD 38:0x434A54 39:0xFFFFFF)
for slot in 29-tr-walk-in-sit-front 30-tr-sit-to-stretch 31-idle-stretch-subtle \
  32-tr-stand-exit-right 33-tr-sit-to-meditation 34-idle-meditation-breath \
  35-tr-meditation-to-stand 36-tr-sit-to-drink-water-bowl 37-idle-sit-drink-water-bowl \
  38-tr-drink-to-sit-water-bowl-meow 39-idle-stand-alert-paw-wave; do
  number="${slot%%-*}"
  colour=""
  for pair in "${colours[@]}"; do
    [[ "${pair%%:*}" == "$number" ]] && colour="${pair#*:}"
  done
  ffmpeg -hide_banner -loglevel error -y -i "$out/green-screen-idle.mp4" \
    -vf "drawbox=x=0:y=200:w=240:h=40:color=${colour}:t=fill,drawtext=text='${number}':fontcolor=black:fontsize=32:x=(w-text_w)/2:y=204" \
    -c:v libx264 -crf 30 -preset veryslow -movflags +faststart "$out/wellness/$slot.mp4"
done
echo "made $out/wellness/*.mp4"
