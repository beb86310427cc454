import { createHash } from 'node:crypto';

/**
 * The pet behaviour orchestration served per species: phrases (chains of the
 * built-in pet videos from one pose state to another) and the day periods whose
 * pools say which phrases may play when. The phrases are the ones the interface
 * ships with; the releases re-weight and re-time them. Served as a release of
 * the second protocol and, for older clients, as the bare orchestration.
 */

/** @typedef {'cat' | 'dog'} Species */

const phrase = (id, kind, from, to, clips, minIntervalSec, extra = {}) => ({ id, kind, from, to, clips, minIntervalSec, ...extra });

const PHRASES = [
  phrase('sphinx-blink', 'idle', 'sphinx', 'sphinx', ['05-idle-sphinx-blink'], 0, { selfRepeat: { min: 1, max: 3 } }),
  phrase('sphinx-groom', 'idle', 'sphinx', 'sphinx', ['06-idle-sphinx-groom-paw'], 120),
  phrase('sphinx-look', 'idle', 'sphinx', 'sphinx', ['07-idle-sphinx-look-around'], 60),
  phrase('loaf-rest', 'routine', 'sphinx', 'sphinx', ['16-tr-sphinx-to-loaf', '08-idle-loaf-content', '17-tr-loaf-to-sphinx'], 300),
  phrase('sit-eat', 'routine', 'sphinx', 'sphinx', ['18-tr-sphinx-to-sit', '09-idle-sit-eat-bowl', '19-tr-sit-to-sphinx'], 1800),
  phrase('bask', 'routine', 'sphinx', 'sphinx', ['15-tr-sphinx-to-belly-up', '03-idle-belly-up-bask', '04-idle-belly-up-paw-curl', '14-tr-belly-up-to-sphinx'], 900),
  phrase('stretch-out', 'routine', 'sphinx', 'sphinx',
    ['16-tr-sphinx-to-loaf', '22-tr-loaf-to-stretch', '10-idle-stretch-yawn', '23-tr-stretch-to-stand', '21-tr-stand-to-sit', '19-tr-sit-to-sphinx'], 1200,
    { traits: ['active'] }),
  phrase('crouch-play', 'routine', 'sphinx', 'sphinx',
    ['18-tr-sphinx-to-sit', '20-tr-sit-to-stand', '24-tr-stand-to-crouch', '11-idle-crouch-wiggle', '25-tr-crouch-to-stand', '21-tr-stand-to-sit', '19-tr-sit-to-sphinx'], 1500,
    { traits: ['playful'] }),
  phrase('settle-to-sleep', 'transition', 'sphinx', 'curled', ['13-tr-sphinx-to-curled', '01-idle-curled-deep-sleep'], 600),
  phrase('sleep-on', 'idle', 'curled', 'curled', ['02-idle-curled-dream-twitch'], 0, { selfRepeat: { min: 1, max: 4 } }),
  phrase('wake', 'transition', 'curled', 'sphinx', ['12-tr-curled-to-sphinx', '05-idle-sphinx-blink'], 0),
];

/** @param {Array<[string, number]>} entries */
const pool = (entries) => entries.map(([phraseId, weight]) => ({ phraseId, weight }));

/**
 * Only the night lets the pet stay curled up; every other pool leaves it in the
 * sphinx pose, so each period can follow any other (T6 must reach them all).
 * @param {Species} species
 */
function periods(species) {
  const playful = species === 'dog' ? 4 : 2;
  return [
    { id: 'T1', startMinutes: 0, endMinutes: 360, jitterMinutes: 20, pool: pool([['settle-to-sleep', 2], ['sleep-on', 8], ['wake', 1], ['sphinx-blink', 1]]) },
    { id: 'T2', startMinutes: 360, endMinutes: 540, jitterMinutes: 15, pool: pool([['wake', 3], ['sphinx-blink', 2], ['sphinx-groom', 2], ['sit-eat', 3], ['stretch-out', 2]]) },
    { id: 'T3', startMinutes: 540, endMinutes: 720, jitterMinutes: 15, pool: pool([['sphinx-look', 3], ['loaf-rest', 2], ['crouch-play', playful], ['bask', 1]]) },
    { id: 'T4', startMinutes: 720, endMinutes: 1020, jitterMinutes: 15, pool: pool([['bask', 3], ['loaf-rest', 3], ['sphinx-blink', 2], ['sphinx-look', 1]]) },
    { id: 'T5', startMinutes: 1020, endMinutes: 1200, jitterMinutes: 15, pool: pool([['sit-eat', 2], ['sphinx-groom', 2], ['crouch-play', playful], ['sphinx-blink', 1]]) },
    { id: 'T6', startMinutes: 1200, endMinutes: 1440, jitterMinutes: 20, pool: pool([['sphinx-blink', 3], ['sphinx-look', 2], ['loaf-rest', 2], ['sit-eat', 1]]) },
  ];
}

/** Fixed per species so that the documents, and with them their tags, stay stable. */
const RELEASES = {
  cat: { id: '2b7c9d1e-3f4a-4b5c-8d6e-7f8091a2b3c4', versionNo: 1, publishedAt: '2026-12-01T09:00:00.000Z' },
  dog: { id: '9e8d7c6b-5a49-4382-b716-05f4e3d2c1b0', versionNo: 1, publishedAt: '2026-12-01T09:00:00.000Z' },
};

/** Releases a test published in place of the fixed ones, by species. */
const published = new Map();

/**
 * Publishes a new orchestration release of a species. Without `orchestration`
 * the species' own orchestration is released under the new version; with it, the
 * release carries that document as given (checked by nobody, so a test can
 * publish a bad one), while the older route keeps serving the species' own.
 * @param {Species} species
 * @param {{id: string, versionNo: number, publishedAt: string, orchestration?: unknown}} release
 */
export function publishOrchestrationRelease(species, release) {
  published.set(species, release);
}

/** Back to the fixed releases. */
export function resetOrchestrationReleases() {
  published.clear();
}

/**
 * The species' own orchestration under the current release's version.
 * @param {Species} species
 */
export function orchestration(species) {
  const current = published.get(species) ?? RELEASES[species];
  return {
    species,
    version: `${species}-${current.versionNo}`,
    phrases: PHRASES,
    periods: periods(species),
    stateDwell: { sphinx: { minSec: 20, maxSec: 90 }, curled: { minSec: 120, maxSec: 900 } },
    tuning: { repeatPenalty: 0.5, phraseGapSec: 4 },
  };
}

/**
 * The second protocol's answer: the release and its orchestration, the content
 * hash taken over the orchestration's JSON text.
 * @param {Species} species
 */
export function orchestrationRelease(species) {
  const { id, versionNo, publishedAt, orchestration: given } = published.get(species) ?? RELEASES[species];
  const document = given ?? orchestration(species);
  const contentHash = createHash('sha256').update(JSON.stringify(document)).digest('hex');
  return {
    schemaVersion: 2,
    capability: 'orchestration-release-v2',
    release: { id, versionNo, contentHash, publishedAt },
    orchestration: document,
  };
}
