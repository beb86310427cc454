import { describe, expect, it } from 'vitest';

import { DIAGNOSTIC_NAMES } from '../diagnostics';
import { ANALYTICS_EVENTS, isCatalogued } from './catalogue';
import { parseSuperpowerEvent, SUPERPOWER_REGISTRY } from './superpowerRegistry';

const OPERATION = '3f2a7c1e-8b4d-4e6f-9a0b-1c2d3e4f5a6b';

describe('the registry', () => {
  it('holds 56 catalogued names', () => {
    const names = Object.keys(SUPERPOWER_REGISTRY);
    expect(names).toHaveLength(56);
    expect(names.filter((name) => !isCatalogued(name))).toEqual([]);
  });

  it.each([
    ['superpower_gmail_connect_finished', { Source: 'setting', result: 'connected', duration_ms: 12.5 }, true],
    ['superpower_gmail_connect_finished', { Source: 'setting', result: 'connected', duration_ms: -1 }, false],
    ['superpower_gmail_connect_finished', { Source: 'elsewhere', result: 'connected', duration_ms: 1 }, false],
    ['superpower_tutorial_start_failed', { reason: 'not_ready', mode: 'auto' }, true],
    ['superpower_tutorial_start_failed', { reason: 'not_ready', mode: 'auto', failure_stage: 'restart' }, true],
    ['superpower_tutorial_start_failed', { reason: 'not_ready', mode: 'auto', failure_stage: 'later' }, false],
    ['superpower_shift_authorization', { source: 'daily', view_count: 1 }, true],
    ['superpower_shift_authorization', { source: 'daily', view_count: 0 }, false],
    ['ask_sent', { method: 'enter', has_quote: false, operation_id: OPERATION }, true],
    ['ask_sent', { method: 'enter', has_quote: false, operation_id: 'op-1' }, false],
    ['ask_start', { method: 'click_pet' }, true],
    ['ask_start', { method: 'keyboard' }, false],
    ['ask_start', { method: 'click_pet', extra: 1 }, false],
    ['ask_end', { message_count: 0 }, true],
    ['ask_end', { message_count: 1.5 }, false],
    ['ask_feedback_submit', { message_id: 'm', feedback_type: 'negative', reasons: ['too_long'], has_comment: true }, true],
    ['ask_feedback_submit', { message_id: 'm', feedback_type: 'negative', reasons: ['too_long', 'other'], has_comment: true }, false],
    ['connector_connect_result', { connector: 'gmail', entry: 'chat', result: 'success' }, true],
    ['connector_connect_result', { connector: 'outlook', entry: 'chat', result: 'success' }, false],
    ['connector_disconnect', { connector: 'gmail', entry: 'chat' }, false],
    ['reminder_switch', { switch: 'Today' }, true],
    ['reminder_switch', { switch: 'today' }, false],
    ['reminder_show', {}, true],
    ['reminder_show', { extra: true }, false],
    ['ask_error', undefined, true],
    ['superpower_unknown', {}, false],
  ])('%s %o is accepted: %s', (name, properties, accepted) => {
    expect(parseSuperpowerEvent(name, properties) !== null).toBe(accepted);
  });
});

describe('the catalogue', () => {
  it('has 152 distinct names and every diagnostic name among them', () => {
    expect(new Set(ANALYTICS_EVENTS).size).toBe(152);
    expect(ANALYTICS_EVENTS).toHaveLength(152);
    expect(DIAGNOSTIC_NAMES.filter((name) => !isCatalogued(name))).toEqual([]);
  });
});
