// Playback steps and failures of the pet's media, from the pet and screensaver windows to the
// main window, which records them as "media_playback_diagnostic".
import { createMainWindowRelay, type MainWindowRelay, PLAYBACK_DIAGNOSTIC_RELAY } from './mainWindowRelay';

export type PlaybackDiagnosticValue = string | number | boolean | null;
export type PlaybackDiagnostic = Readonly<Record<string, PlaybackDiagnosticValue>>;

const SNAKE = /^[a-z][a-z0-9_]*$/;
const MAX_FIELDS = 200;

let relay: MainWindowRelay | null = null;

function checked(record: PlaybackDiagnostic): PlaybackDiagnostic {
  const entries = Object.entries(record);
  if (entries.length === 0 || entries.length > MAX_FIELDS) {
    throw new Error('playback diagnostic must have between 1 and 200 fields');
  }
  for (const [key, value] of entries) {
    if (!SNAKE.test(key) || key === 'kind') {
      throw new Error(`playback diagnostic field ${key} is not a snake_case name`);
    }
    const scalar =
      value === null ||
      typeof value === 'string' ||
      typeof value === 'boolean' ||
      (typeof value === 'number' && Number.isFinite(value));
    if (!scalar) {
      throw new Error(`playback diagnostic field ${key} is not a plain value`);
    }
  }
  return record;
}

// Throws when the record is malformed; the callers log and go on.
export function reportPetPlaybackDiagnostic(record: PlaybackDiagnostic): void {
  const payload = { kind: 'playback-diagnostic', ...checked(record) };
  relay ??= createMainWindowRelay(PLAYBACK_DIAGNOSTIC_RELAY);
  relay.send(payload);
}

// Never throws: a diagnostic that cannot be sent must not stop playback.
export function tryReportPetPlaybackDiagnostic(record: PlaybackDiagnostic): void {
  try {
    reportPetPlaybackDiagnostic(record);
  } catch (error) {
    console.warn('[pet-playback] failed to report playback diagnostic', error);
  }
}

// Tests start each case with a fresh relay.
export function resetPlaybackDiagnosticRelay(): void {
  relay?.dispose();
  relay = null;
}
