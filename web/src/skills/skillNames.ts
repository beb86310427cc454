// Which dictionary text names each skill (under `skills` in every locale).
import type { NativeSkillId } from './skillIds';

export type SkillNameKey = 'sit' | 'beg' | 'highFive' | 'walkOffScreen' | 'wandWatch' | 'snackWatch';

export const SKILL_NAME_KEYS: Readonly<Record<NativeSkillId, SkillNameKey>> = {
  sit: 'sit',
  beg: 'beg',
  'high-five': 'highFive',
  'walk-off-screen': 'walkOffScreen',
  'wand-watch': 'wandWatch',
  'snack-watch': 'snackWatch',
};
