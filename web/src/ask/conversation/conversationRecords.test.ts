// The conversation's browser-side records: the session locator, ratings, location answers and
// the turn analytics entries.
import { describe, expect, it, vi } from 'vitest';

import { memoryArea } from '../../frame/diagnostics/testing/memoryArea';
import { featureKeys, frameKeys } from '../../frame/storage';
import { coarsenLocation, LocationAnswers } from './locationAnswer';
import { markAssistantSurveyStep } from './surveySteps';
import { locatorFor, readSessionLocator, writeSessionLocator } from './sessionLocator';
import { ANALYTICS_RETENTION_MS, openTurnAnalyticsEntry } from './turnAnalytics';
import { MAX_TURN_RATINGS, readTurnRatings, storeTurnRating } from './turnRatings';

const OP = '11111111-1111-4111-8111-111111111111';
const CONV = '22222222-2222-4222-8222-222222222222';
const TURN = '33333333-3333-4333-8333-333333333333';

describe('session locator', () => {
  it('reads a version 1 locator as version 2 without its pet id and rewrites it', () => {
    const area = memoryArea();
    const v1 = { version: 1, presentationId: 3, accountId: 'uid-a', petId: 'pet-1', operationId: OP, conversationId: CONV, turnId: TURN, cursor: '5-0' };
    area.write(featureKeys.askSessionLocatorV1, JSON.stringify(v1));
    const locator = readSessionLocator(area);
    expect(locator).toEqual({ version: 2, presentationId: 3, accountId: 'uid-a', operationId: OP, conversationId: CONV, turnId: TURN, cursor: '5-0' });
    expect(area.read(featureKeys.askSessionLocatorV1)).toBeNull();
    expect(JSON.parse(area.read(featureKeys.askSessionLocator) ?? '')).toEqual(locator);
  });

  it.each([
    ['not JSON', '{'],
    ['an extra key', JSON.stringify({ version: 2, presentationId: 1, accountId: 'a', operationId: null, conversationId: null, turnId: null, cursor: null, petId: 'p' })],
    ['a fractional presentation', JSON.stringify({ version: 2, presentationId: 1.5, accountId: 'a', operationId: null, conversationId: null, turnId: null, cursor: null })],
  ])('removes a stored locator that does not parse: %s', (_, text) => {
    const area = memoryArea();
    area.write(featureKeys.askSessionLocator, text);
    expect(readSessionLocator(area)).toBeNull();
    expect(area.read(featureKeys.askSessionLocator)).toBeNull();
  });

  it('merges writes into the presentation and account it belongs to, and starts afresh for another', () => {
    const area = memoryArea();
    writeSessionLocator(area, 2, 'uid-a', { operationId: OP });
    writeSessionLocator(area, 2, 'uid-a', { turnId: TURN, cursor: '1-0' });
    expect(locatorFor(area, 2, 'uid-a')).toMatchObject({ operationId: OP, turnId: TURN, cursor: '1-0' });
    // Only for its own presentation and account.
    expect(locatorFor(area, 3, 'uid-a')).toBeNull();
    expect(locatorFor(area, 2, 'uid-b')).toBeNull();
    writeSessionLocator(area, 3, 'uid-a', { conversationId: CONV });
    expect(readSessionLocator(area)).toMatchObject({ presentationId: 3, operationId: null, turnId: null, conversationId: CONV });
    // Nothing is written without a presentation.
    writeSessionLocator(area, 0, 'uid-a', { operationId: OP });
    expect(readSessionLocator(area)?.presentationId).toBe(3);
  });
});

describe('turn ratings', () => {
  it('replaces a changed rating and moves it to the newest place', () => {
    const area = memoryArea();
    storeTurnRating(area, 'uid', 'turn-1', 'up');
    storeTurnRating(area, 'uid', 'turn-2', 'up');
    storeTurnRating(area, 'uid', 'turn-1', 'down');
    expect(Object.entries(readTurnRatings(area, 'uid'))).toEqual([['turn-2', 'up'], ['turn-1', 'down']]);
    expect(readTurnRatings(area, 'other')).toEqual({});
  });

  it('drops the oldest rating on the 501st rated turn', () => {
    const area = memoryArea();
    for (let index = 0; index <= MAX_TURN_RATINGS; index += 1) {
      storeTurnRating(area, 'uid', `turn-${index}`, 'up');
    }
    const ratings = readTurnRatings(area, 'uid');
    expect(Object.keys(ratings)).toHaveLength(MAX_TURN_RATINGS);
    expect(ratings['turn-0']).toBeUndefined();
    expect(ratings[`turn-${MAX_TURN_RATINGS}`]).toBe('up');
  });
});

describe('location answers', () => {
  it.each([
    ['an approval, coarsened', { status: 'available', source: 'system', latitude: 35.6895, longitude: 139.69171, accuracyMeters: 30, capturedAt: 'now' },
      { status: 'available', source: 'system', latitude: 35.69, longitude: 139.69, accuracyMeters: 1_500, capturedAt: 'now' }],
    ['a coarse fix kept as it is', { status: 'available', latitude: -33.8688, longitude: 151.2093, accuracyMeters: 5_000 },
      { status: 'available', latitude: -33.87, longitude: 151.21, accuracyMeters: 5_000 }],
    ['the system refused', { status: 'denied' }, { status: 'denied' }],
    ['no fix', { status: 'unavailable' }, { status: 'unavailable' }],
    ['a malformed answer', { status: 'available', latitude: 'north' }, { status: 'unavailable' }],
  ])('%s', (_, location, answer) => {
    expect(coarsenLocation(location)).toEqual(answer);
  });

  it('computes one answer per turn, and a failed read is "unavailable"', async () => {
    const answers = new LocationAnswers();
    const read = vi.fn(async () => ({ status: 'available', latitude: 1.234, longitude: 5.678, accuracyMeters: 10 }));
    const first = await answers.answer('turn-1', true, read);
    expect(await answers.answer('turn-1', false, read)).toBe(first);
    expect(read).toHaveBeenCalledTimes(1);
    expect(await answers.answer('turn-2', false, read)).toEqual({ status: 'denied' });
    expect(await answers.answer('turn-3', true, () => Promise.reject(new Error('no')))).toEqual({ status: 'unavailable' });
  });
});

describe('turn analytics entries', () => {
  it('prunes entries older than 30 days or unreadable and opens the new one once', () => {
    const area = memoryArea();
    const now = 1_800_000_000_000;
    area.write(featureKeys.askAnalytics('uid', 'old'), JSON.stringify({ startedAt: now - ANALYTICS_RETENTION_MS - 1, completed: false }));
    area.write(featureKeys.askAnalytics('uid', 'recent'), JSON.stringify({ startedAt: now - 1_000, completed: true }));
    area.write(`${featureKeys.askQuotaPrefix}uid`, 'not json');
    area.write('unrelated', 'kept');
    openTurnAnalyticsEntry(area, 'uid', OP, now);
    expect(area.read(featureKeys.askAnalytics('uid', 'old'))).toBeNull();
    expect(area.read(`${featureKeys.askQuotaPrefix}uid`)).toBeNull();
    expect(area.read(featureKeys.askAnalytics('uid', 'recent'))).not.toBeNull();
    expect(area.read('unrelated')).toBe('kept');
    expect(JSON.parse(area.read(featureKeys.askAnalytics('uid', OP)) ?? '')).toEqual({ startedAt: now, completed: false, turnId: null });
    openTurnAnalyticsEntry(area, 'uid', OP, now + 5_000);
    expect(JSON.parse(area.read(featureKeys.askAnalytics('uid', OP)) ?? '').startedAt).toBe(now);
  });
});

describe('assistant survey steps', () => {
  it('counts Ask used or a reminder confirmed only after the assistant tutorial', () => {
    const area = memoryArea();
    expect(markAssistantSurveyStep(area, 'uid', 'ask')).toBe(false);
    expect(area.read(frameKeys.aiSuperpowerSurvey('uid', 'ask'))).toBeNull();
    area.write(frameKeys.aiSuperpowerSurvey('uid', 'tutorial'), 'true');
    expect(markAssistantSurveyStep(area, 'uid', 'ask')).toBe(true);
    expect(markAssistantSurveyStep(area, 'uid', 'reminder')).toBe(true);
    expect(area.read(frameKeys.aiSuperpowerSurvey('uid', 'ask'))).toBe('true');
    expect(area.read(frameKeys.aiSuperpowerSurvey('uid', 'reminder'))).toBe('true');
    expect(markAssistantSurveyStep(area, 'other', 'ask')).toBe(false);
  });
});
