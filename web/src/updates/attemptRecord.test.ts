import { describe, expect, it } from 'vitest';

import { AttemptRecordStore, failedPromptOf, versionReached } from './attemptRecord';
import { memoryArea } from './testing';

function memoryStore(text: string | null) {
  const area = memoryArea();
  if (text !== null) {
    area.write('corvel-update-attempt-v1', text);
  }
  return new AttemptRecordStore(area);
}

describe('attempt record', () => {
  it.each<[string, string | null, boolean]>([
    ['missing', null, false],
    ['not JSON', '{', false],
    ['an array', '[]', false],
    ['valid', '{"version":"3.1.2","firstFailedAt":5,"pendingInstall":false}', true],
    ['null first failure', '{"version":"3.1.2","firstFailedAt":null,"pendingInstall":true}', true],
    ['a fourth member', '{"version":"3.1.2","firstFailedAt":5,"pendingInstall":false,"x":1}', false],
    ['empty version', '{"version":"","firstFailedAt":5,"pendingInstall":false}', false],
    ['negative time', '{"version":"3.1.2","firstFailedAt":-1,"pendingInstall":false}', false],
    ['pending as text', '{"version":"3.1.2","firstFailedAt":5,"pendingInstall":"no"}', false],
  ])('%s', (_, text, valid) => {
    expect(memoryStore(text).read() !== null).toBe(valid);
  });

  it.each<[string, string, boolean]>([
    ['3.10.0', '3.9.9', true],
    ['3.9.9', '3.10.0', false],
    ['3.1.2', '3.1.2', true],
    ['3.1.1', '3.1.2', false],
    ['beta', 'beta', true],
    ['3.1.2-beta', '3.1.2', false],
    ['4.0.0', '3.1', false],
  ])('%s reaches %s: %s', (running, recorded, reached) => {
    expect(versionReached(running, recorded)).toBe(reached);
  });

  it('turns into the failed prompt a day after the first failure', () => {
    const day = 86_400_000;
    const record = { version: '3.2.0', firstFailedAt: 1_000, pendingInstall: false };
    expect(failedPromptOf(record, 1_000 + day - 1)).toBeNull();
    expect(failedPromptOf(record, 1_000 + day)).toEqual({ version: '3.2.0', kind: 'failed' });
    expect(failedPromptOf({ ...record, firstFailedAt: null }, 10 * day)).toBeNull();
  });
});
