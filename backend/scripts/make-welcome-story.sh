#!/usr/bin/env bash
# Makes the welcome story's short video from our own artwork: the adoption room with three of
# the companions, slowly coming closer. Needs chromium (to draw the SVGs) and ffmpeg (VP9 WebM).
#   backend/scripts/make-welcome-story.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
art="$root/resources/frontend-assets/onboarding"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

companions=(
  abe495c2-2a5f-4528-a2ef-6a1d7e242650
  0440456d-7e77-4441-8afb-9d45a9bcc141
  15e46b03-65d6-4f00-8ccc-32f9d07a8738
)
{
  echo '<html><body style="margin:0;width:1280px;height:832px;overflow:hidden">'
  echo "<img src=\"file://$art/scene.svg\" style=\"position:absolute;left:0;top:0;width:1280px;height:832px\">"
  left=420
  for id in "${companions[@]}"; do
    echo "<img src=\"file://$art/companions/$id.svg\" style=\"position:absolute;left:${left}px;top:520px;width:200px;height:240px\">"
    left=$((left + 170))
  done
  echo '</body></html>'
} >"$work/room.html"
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1280,832 \
  --screenshot="$work/room.png" "file://$work/room.html" >/dev/null 2>&1

# Six seconds at 24 frames a second: a gentle push towards the companions, faded in from the
# room's wall colour.
ffmpeg -loglevel error -y -loop 1 -i "$work/room.png" \
  -vf "scale=2560:1664,zoompan=z='1+0.12*on/144':x='iw/2-(iw/zoom/2)':y='ih*0.55-(ih/zoom*0.55)':d=144:s=960x624:fps=24,fade=t=in:st=0:d=0.8:color=0xf6e7d7" \
  -frames:v 144 -c:v libvpx-vp9 -b:v 0 -crf 40 -row-mt 1 -pix_fmt yuv420p -an \
  "$art/welcome-story.webm"
echo "wrote $art/welcome-story.webm"
