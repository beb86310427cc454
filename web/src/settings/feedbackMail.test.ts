// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { createFakeBridge, type FakeBridge } from '../frame/bridge';
import { buildFeedbackMailLink, sendFeedback } from './feedbackMail';

describe('buildFeedbackMailLink', () => {
  it.each<[string | null, string]>([
    ['u-42', '1. Firebase ID: u-42'],
    [null, '1. Firebase ID: (not signed in)'],
  ])('writes the account (%s) and the version into the body', (uid, idLine) => {
    const link = buildFeedbackMailLink('help@example.com', uid, '3.1.1');
    const [address, query] = link.split('?');
    expect(address).toBe('mailto:help@example.com');
    const params = new URLSearchParams(query);
    expect(params.get('subject')).toBe('Feedback for Corvelle');
    expect(params.get('body')).toBe(
      [
        'Hi Corvelle team,',
        '',
        '',
        '',
        '---------------------',
        "Please don't erase the following info:",
        '',
        idLine,
        '2. Version: 3.1.1',
      ].join('\n'),
    );
    // Spaces are percent-encoded, never "+", which mail clients would show as is.
    expect(link).not.toContain('+');
  });
});

describe('sendFeedback', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });
  const texts = { title: 'Email app unavailable', message: 'no mail app' };

  it('opens the mail link with "unknown" when the version cannot be read', async () => {
    bridge.fail('plugin:app|version', 'no app service');
    bridge.handle('open_external_url', () => null);
    await sendFeedback('help@example.com', 'u1', texts);
    const [{ url }] = bridge.callsTo('open_external_url');
    expect(decodeURIComponent(url)).toContain('2. Version: unknown');
    expect(bridge.callsTo('plugin:dialog|message')).toEqual([]);
    expect(console.error).toHaveBeenCalledWith(
      'Failed to read app version for feedback',
      expect.anything(),
    );
  });

  it('explains in an error dialog when no mail application opens', async () => {
    bridge.handle('plugin:app|version', () => '3.1.1');
    bridge.fail('open_external_url', 'no handler for mailto');
    bridge.handle('plugin:dialog|message', () => 'Ok');
    await sendFeedback('help@example.com', null, texts);
    expect(bridge.callsTo('plugin:dialog|message')).toEqual([
      { message: 'no mail app', title: 'Email app unavailable', kind: 'error' },
    ]);
  });
});
