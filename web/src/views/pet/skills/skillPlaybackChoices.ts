// How this window plays a skill. The playback itself is ours to choose, not a contract with the
// native side: these values only shape what the user sees, and sit here so they are changed in
// one place.
import type { NativeSkillId } from '../../../skills/skillIds';

// How long the pet stays away in "walk off", in seconds.
export const AWAY_DURATION_SEC = 8;
// The walk off and the walk back, in milliseconds (the stage slides out and in).
export const AWAY_WALK_MS = 600;
// How long the pointer-watch skills show the skill cursor.
export const POINTER_WATCH_MS = 8000;
// How long a pose skill holds its pose.
export const POSE_HOLD_MS = 3000;

// The pose image of each pose skill, by its slot (a file's name without its extension). Each is
// a slot the pet's media keep on disk: the built-in sitting pose, or the skills' own poses.
export const POSE_SLOTS: Readonly<Partial<Record<NativeSkillId, string>>> = {
  sit: '05-sit-front',
  beg: '15-beg-front',
  'high-five': '16-high-five-front',
};
