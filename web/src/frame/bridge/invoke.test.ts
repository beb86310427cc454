import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { Channel } from './channel';
import {
  type CommandError,
  errorText,
  isAssetCacheError,
  isDeviceToolError,
  isSignInError,
} from './commandError';
import { installTransport, resetTransport } from './connection';
import { createFakeBridge, type FakeBridge } from './fakeBridge';
import { invoke } from './invoke';

describe('invoke', () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = createFakeBridge();
  });
  afterEach(() => bridge.uninstall());

  it('calls a command without parameters with an empty argument object', async () => {
    bridge.handle('get_settings', () => ({ locale: 'ja' }));
    await expect(invoke('get_settings')).resolves.toEqual({ locale: 'ja' });
    expect(bridge.calls).toEqual([{ name: 'get_settings', args: {} }]);
  });

  it('sends a channel argument as its id', async () => {
    bridge.handle('install_cached_update', () => null);
    const channel = new Channel();
    await invoke('install_cached_update', { onEvent: channel, rid: 7 });
    expect(bridge.callsTo('install_cached_update')).toEqual([
      { onEvent: { channelId: channel.id }, rid: 7 },
    ]);
  });

  const device = { code: 'not_found', message: 'No such file' };
  const assetCache = {
    stage: 'process',
    code: 'keying',
    message: 'Green-screen removal failed: exit 1',
    ffmpegFailure: { exit_code: 1 },
  };
  const signIn = {
    message: 'Google refused sign-in',
    callbackReceived: true,
    outcome: 'cancelled',
  };

  it.each<[string, CommandError, [boolean, boolean, boolean]]>([
    ['a text', 'reminder delivery group is stale', [false, false, false]],
    ['a device tool record', device, [true, false, false]],
    ['an asset cache record', assetCache, [false, true, false]],
    ['a sign-in record', signIn as CommandError, [false, false, true]],
  ])('rejects with the error value as sent: %s', async (_, error, [isDevice, isAsset, isSign]) => {
    bridge.fail('some_command', error);
    const rejection: unknown = await invoke('some_command').catch((value: unknown) => value);
    expect(rejection).toEqual(error);
    const guards = [isDeviceToolError, isAssetCacheError, isSignInError];
    expect(guards.map((guard) => guard(rejection))).toEqual([isDevice, isAsset, isSign]);
  });

  it('rejects an unknown command with the framework text', async () => {
    await expect(invoke('open_gmail_draft_entry')).rejects.toBe(
      'Command open_gmail_draft_entry not found',
    );
  });
});

describe('invoke over a failing transport', () => {
  afterEach(() => resetTransport());

  it.each([
    ['an unreachable bridge', () => Promise.reject(new Error('no bridge')), 'Error: no bridge'],
    [
      'an unreadable answer',
      () => Promise.resolve({ ok: true, json: '{oops' }),
      'unreadable answer to get_settings',
    ],
  ])('rejects with a text for %s', async (_, call, text) => {
    installTransport({ call, attach: () => undefined, label: () => Promise.resolve('main') });
    await expect(invoke('get_settings')).rejects.toBe(text);
  });

  it('rejects with a text when the arguments cannot be sent', async () => {
    installTransport({
      call: () => Promise.resolve({ ok: true, json: 'null' }),
      attach: () => undefined,
      label: () => Promise.resolve('main'),
    });
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(invoke('set_user_pets', cyclic)).rejects.toMatch(
      /^arguments of set_user_pets cannot be sent: /,
    );
  });
});

describe('errorText', () => {
  it.each<[unknown, string]>([
    ['plain text', 'plain text'],
    [{ code: 'denied', message: 'Outside the granted folders' }, 'Outside the granted folders'],
    [new Error('boom'), 'Error: boom'],
    [42, '42'],
    [null, 'null'],
  ])('turns %j into %j', (error, text) => {
    expect(errorText(error)).toBe(text);
  });
});
