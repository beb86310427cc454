#pragma once

// How long one keying run may take. Software VP9 with alpha costs seconds of work per second of
// clip: on an 8-core machine running other builds (load 20 to 30), 720p clips at 30 fps took
// 4 to 5 s of processor time and 3 to 12 s of wall time per clip second (the short clip worst,
// its start-up counting more). A fixed limit either fails long clips on a busy machine or waits
// far too long on a hung run of a short one.

#include <chrono>
#include <optional>

namespace zorlan::pet_assets::video_key {

// The limit of a short clip, and of a clip whose length is unknown.
inline constexpr std::chrono::milliseconds kKeyingTimeLimitFloor{120'000};
// A 10 s clip gets 5 minutes, four times the slowest run seen (76 s); short clips get the floor.
inline constexpr std::chrono::milliseconds kKeyingTimePerClipSecond{30'000};
// The longest a run may hold its keying thread and its asset folder's lock: a clip of a minute,
// where pet videos last seconds. A header claiming hours gets no more.
inline constexpr std::chrono::milliseconds kKeyingTimeLimitCap{1'800'000};

struct KeyingTimeLimit {
  std::chrono::milliseconds floor = kKeyingTimeLimitFloor;
  std::chrono::milliseconds per_clip_second = kKeyingTimePerClipSecond;
  std::chrono::milliseconds cap = kKeyingTimeLimitCap;

  // The same limit whatever the clip (tests).
  static KeyingTimeLimit fixed(std::chrono::milliseconds limit) { return {limit, {}, limit}; }

  // per_clip_second × the clip's length in seconds, rounded up to a whole millisecond, at least
  // the floor and at most the cap. A length that is unknown, not a number, zero or negative
  // gives the floor; an infinite one the cap.
  std::chrono::milliseconds for_clip(std::optional<double> clip_seconds) const;
};

} // namespace zorlan::pet_assets::video_key
