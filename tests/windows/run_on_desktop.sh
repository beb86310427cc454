#!/usr/bin/env bash
# Runs a test on the current X display (started by xvfb-run) under openbox and, with
# --composited, xcompmgr; stops both when the test ends. Fails at once when one is missing.
set -u

composited=0
if [[ ${1:-} == --composited ]]; then
  composited=1
  shift
fi

needed=(openbox)
if ((composited)); then
  needed+=(xcompmgr)
fi
for program in "${needed[@]}"; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "$program is missing: scripts/install-deps installs it" >&2
    exit 1
  fi
done

pids=()
stop() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
}
trap stop EXIT

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
if ((composited)); then
  # -n: client-side compositing without shadows; -a would draw transparent pixels black.
  xcompmgr -n >/dev/null 2>&1 &
  pids+=($!)
fi

"$@"
