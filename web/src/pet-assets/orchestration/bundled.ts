// The orchestration each species starts with before the back end has published one. Most
// phrases leave from and return to the sphinx pose, so every period can follow every other;
// only the night lets the pet stay curled up between phrases.
import type { Species } from '../resource-config/schema';
import type { Orchestration, Period, Phrase } from './schema';

const phrase = (
  id: string,
  kind: string,
  [from, to]: [string, string],
  clips: string[],
  minIntervalSec: number,
  extra: Partial<Phrase> = {},
): Phrase => ({ id, kind, from, to, clips, minIntervalSec, ...extra });

const SPHINX: [string, string] = ['sphinx', 'sphinx'];

const PHRASES: readonly Phrase[] = [
  phrase('sphinx-blink', 'idle', SPHINX, ['05-idle-sphinx-blink'], 0, {
    selfRepeat: { min: 1, max: 3 },
  }),
  phrase('sphinx-groom', 'idle', SPHINX, ['06-idle-sphinx-groom-paw'], 120),
  phrase('sphinx-look', 'idle', SPHINX, ['07-idle-sphinx-look-around'], 60),
  phrase(
    'loaf-rest',
    'routine',
    SPHINX,
    ['16-tr-sphinx-to-loaf', '08-idle-loaf-content', '17-tr-loaf-to-sphinx'],
    300,
  ),
  phrase(
    'sit-eat',
    'routine',
    SPHINX,
    ['18-tr-sphinx-to-sit', '09-idle-sit-eat-bowl', '19-tr-sit-to-sphinx'],
    1800,
  ),
  phrase(
    'bask',
    'routine',
    SPHINX,
    [
      '15-tr-sphinx-to-belly-up',
      '03-idle-belly-up-bask',
      '04-idle-belly-up-paw-curl',
      '14-tr-belly-up-to-sphinx',
    ],
    900,
  ),
  phrase(
    'stretch-out',
    'routine',
    SPHINX,
    [
      '16-tr-sphinx-to-loaf',
      '22-tr-loaf-to-stretch',
      '10-idle-stretch-yawn',
      '23-tr-stretch-to-stand',
      '21-tr-stand-to-sit',
      '19-tr-sit-to-sphinx',
    ],
    1200,
    { traits: ['active'] },
  ),
  phrase(
    'crouch-play',
    'routine',
    SPHINX,
    [
      '18-tr-sphinx-to-sit',
      '20-tr-sit-to-stand',
      '24-tr-stand-to-crouch',
      '11-idle-crouch-wiggle',
      '25-tr-crouch-to-stand',
      '21-tr-stand-to-sit',
      '19-tr-sit-to-sphinx',
    ],
    1500,
    { traits: ['playful'] },
  ),
  phrase(
    'settle-to-sleep',
    'transition',
    ['sphinx', 'curled'],
    ['13-tr-sphinx-to-curled', '01-idle-curled-deep-sleep'],
    600,
  ),
  phrase('sleep-on', 'idle', ['curled', 'curled'], ['02-idle-curled-dream-twitch'], 0, {
    selfRepeat: { min: 1, max: 4 },
  }),
  phrase(
    'wake',
    'transition',
    ['curled', 'sphinx'],
    ['12-tr-curled-to-sphinx', '05-idle-sphinx-blink'],
    0,
  ),
];

const period = (
  id: string,
  [startMinutes, endMinutes]: [number, number],
  jitterMinutes: number,
  pool: [string, number][],
): Period => ({
  id,
  startMinutes,
  endMinutes,
  jitterMinutes,
  pool: pool.map(([phraseId, weight]) => ({ phraseId, weight })),
});

export function bundledOrchestration(species: Species): Orchestration {
  const playful = species === 'dog' ? 3 : 2;
  return {
    species,
    version: `bundled-${species}-1`,
    phrases: PHRASES.map((entry) => ({ ...entry })),
    periods: [
      period('T1', [0, 360], 20, [
        ['settle-to-sleep', 2],
        ['sleep-on', 6],
        ['wake', 1],
        ['sphinx-blink', 1],
      ]),
      period('T2', [360, 540], 15, [
        ['wake', 3],
        ['sphinx-blink', 2],
        ['sphinx-groom', 2],
        ['sit-eat', 2],
        ['stretch-out', 2],
      ]),
      period('T3', [540, 720], 15, [
        ['sphinx-look', 3],
        ['loaf-rest', 2],
        ['crouch-play', playful],
        ['bask', 1],
      ]),
      period('T4', [720, 1020], 15, [
        ['bask', 3],
        ['loaf-rest', 3],
        ['sphinx-blink', 2],
        ['sphinx-look', 1],
      ]),
      period('T5', [1020, 1200], 15, [
        ['sit-eat', 2],
        ['sphinx-groom', 2],
        ['crouch-play', 2],
        ['sphinx-blink', 1],
      ]),
      period('T6', [1200, 1440], 20, [
        ['sphinx-blink', 3],
        ['sphinx-look', 2],
        ['loaf-rest', 2],
        ['sit-eat', 1],
      ]),
    ],
    stateDwell: { sphinx: { minSec: 20, maxSec: 90 }, curled: { minSec: 120, maxSec: 900 } },
    tuning: { repeatPenalty: 0.5, phraseGapSec: 4 },
  };
}
