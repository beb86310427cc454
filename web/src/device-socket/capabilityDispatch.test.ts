import { describe, expect, it, vi } from 'vitest';

import { dispatchCapability, type DispatchDeps } from './capabilityDispatch';
import { CAPABILITY_NAMES, CAPABILITY_TABLE } from './capabilityTable';

function deps(overrides: Partial<DispatchDeps> = {}) {
  const invoke = vi.fn(async (_command: string, _args?: Record<string, unknown>): Promise<unknown> => ({
    ok: true,
  }));
  const all: DispatchDeps = {
    invoke,
    grantedRoots: async () => ['/home/robin/Projects'],
    deviceId: 'd_abc',
    platform: 'linux',
    appVersion: '1.2.3',
    uploadIdentity: async () => ({ uid: 'user-1', idToken: 'token-1', bucket: 'bucket.test' }),
    ...overrides,
  };
  return { deps: all, invoke };
}

describe('the capability table', () => {
  it('has 56 capabilities, each named once, and every command but device.info', () => {
    expect(CAPABILITY_TABLE).toHaveLength(56);
    expect(new Set(CAPABILITY_NAMES).size).toBe(56);
    expect(CAPABILITY_TABLE.filter((row) => row.command === null).map((row) => row.capability)).toEqual([
      'device.info',
    ]);
    expect(CAPABILITY_TABLE.filter((row) => row.passes === 'pim')).toHaveLength(26);
  });
});

describe('argument checks', () => {
  // One valid and one invalid case per kind of rule.
  it.each([
    ['path', 'fs.stat', { path: 'Projects/notes.md' }, true, ''],
    ['path with ..', 'fs.stat', { path: 'Projects/../../etc' }, false, "path: path must not contain '..'"],
    ['path with .. and backslash', 'fs.copy', { src: 'a', dst: 'b\\..\\c' }, false, "dst: path must not contain '..'"],
    ['a name that only starts with ..', 'fs.stat', { path: '..notes' }, true, ''],
    ['integer within bounds', 'fs.read', { path: 'a', maxBytes: 8388608 }, true, ''],
    ['integer above bound', 'fs.read', { path: 'a', maxBytes: 8388609 }, false, 'maxBytes:'],
    ['fraction', 'fs.ocr', { path: 'a', maxPages: 1.5 }, false, 'maxPages:'],
    ['date', 'calendar.events.create', { summary: 'Tea', start: '2026-03-01' }, true, ''],
    ['short date', 'calendar.events.create', { summary: 'Tea', start: '26' }, false, 'start: must be a date'],
    ['message reference', 'mail.messages.get', { ref: 'work::INBOX::42' }, true, ''],
    ['bad message reference', 'mail.messages.get', { ref: 'work:INBOX:42' }, false, 'ref: ref must be account::mailbox::id'],
    ['addresses', 'mail.send', { to: ['a@example.test'], cc: [] }, true, ''],
    ['no address', 'mail.send', { to: [] }, false, 'to: at least one address is required'],
    ['bad address', 'mail.forward', { ref: 'a::b::c', to: ['nobody'] }, false, 'to.0:'],
    ['URL', 'browser.open', { url: 'https://example.test/x' }, true, ''],
    ['not a URL', 'browser.open', { url: 'example' }, false, 'url:'],
    ['folder name', 'fs.upload', { path: 'a', folder: 'agent_inbox-2' }, true, ''],
    ['folder name with a slash', 'fs.upload', { path: 'a', folder: '../x' }, false, 'folder:'],
    ['query', 'location.geocode', { query: 'Kyoto' }, true, ''],
    ['coordinates', 'location.geocode', { latitude: 35, longitude: 135 }, true, ''],
    ['half the coordinates', 'location.geocode', { latitude: 35 }, false, 'args: query or latitude+longitude required'],
    ['neither read nor flagged', 'mail.messages.mark', { ref: 'a::b::c' }, false, 'args: read or flagged required'],
    ['a due date cleared with null', 'reminders.update', { id: 'r1', dueDate: null }, true, ''],
    ['null counts as absent', 'fs.list', { path: 'a', maxEntries: null }, true, ''],
    ['a required argument missing', 'reminders.create', {}, false, 'name:'],
  ])('%s', async (_name, capability, args, valid, message) => {
    const { deps: d, invoke } = deps();
    const result = await dispatchCapability(d, capability, args);
    if (valid) {
      expect(result.success).toBe(true);
      expect(invoke).toHaveBeenCalledTimes(1);
    } else {
      expect(result).toEqual({
        success: false,
        error: { code: 'invalid_args', message: expect.stringContaining(message) },
      });
      expect(invoke).not.toHaveBeenCalled();
    }
  });

  it('lists every problem, and refuses fs.list with maxEntries 6000 without a native call', async () => {
    const { deps: d, invoke } = deps();
    const result = await dispatchCapability(d, 'fs.list', { path: '', maxEntries: 6000, recursive: 'yes' });
    expect(result).toEqual({
      success: false,
      error: {
        code: 'invalid_args',
        message: expect.stringMatching(/^path: path is empty; recursive: .+; maxEntries: .+$/),
      },
    });
    expect(invoke).not.toHaveBeenCalled();
  });

  it('fills in the defaults, drops unknown keys and passes the granted folders', async () => {
    const { deps: d, invoke } = deps();
    await dispatchCapability(d, 'fs.list', { path: '~/Projects', extra: 1 });
    expect(invoke).toHaveBeenCalledWith('device_fs_list', {
      args: { path: '~/Projects', recursive: false, showHidden: false, maxEntries: 2000 },
      grantedRoots: ['/home/robin/Projects'],
    });
  });
});

describe('dispatch', () => {
  it('maps each passing mode to its command call', async () => {
    const { deps: d, invoke } = deps();
    await dispatchCapability(d, 'clipboard.read', {});
    await dispatchCapability(d, 'battery.get', { anything: true });
    await dispatchCapability(d, 'reminders.list', { list: 'Home' });
    expect(invoke.mock.calls).toEqual([
      ['device_clipboard_read', { args: { maxChars: 100000 } }],
      ['device_battery_get', undefined],
      [
        'device_pim',
        {
          args: {
            action: 'reminders.list',
            params: { list: 'Home', includeCompleted: false, limit: 50 },
          },
        },
      ],
    ]);
  });

  it('answers device.info itself, with the native folders', async () => {
    const { deps: d, invoke } = deps();
    expect(await dispatchCapability(d, 'device.info', {})).toEqual({
      success: true,
      data: { deviceId: 'd_abc', platform: 'linux', appVersion: '1.2.3', grantedRoots: ['/home/robin/Projects'] },
    });
    expect(invoke).not.toHaveBeenCalled();
  });

  it('passes DeviceFsError codes through and turns anything else into "internal"', async () => {
    const cases: [unknown, { code: string; message: string }][] = [
      [{ code: 'permission_required', message: '/etc is outside the granted folders' }, { code: 'permission_required', message: '/etc is outside the granted folders' }],
      [{ code: 'made_up', message: 'x' }, { code: 'internal', message: 'x' }],
      ['Command device_fs_stat not found', { code: 'internal', message: 'Command device_fs_stat not found' }],
      [{ stage: 's', code: 'not_found', message: 'asset' }, { code: 'internal', message: 'asset' }],
    ];
    for (const [thrown, error] of cases) {
      const { deps: d } = deps({ invoke: async () => Promise.reject(thrown) });
      expect(await dispatchCapability(d, 'fs.stat', { path: 'a' })).toEqual({ success: false, error });
    }
  });

  it('uploads only with a signed-in user, a token and a bucket', async () => {
    for (const identity of [
      { uid: null, idToken: 'token-1', bucket: 'bucket.test' },
      { uid: 'user-1', idToken: null, bucket: 'bucket.test' },
      { uid: 'user-1', idToken: 'token-1', bucket: '' },
    ]) {
      const { deps: d, invoke } = deps({ uploadIdentity: async () => identity });
      expect(await dispatchCapability(d, 'fs.upload', { path: 'a' })).toEqual({
        success: false,
        error: { code: 'unsupported', message: 'fs.upload needs a signed-in Firebase user and a storage bucket' },
      });
      expect(invoke).not.toHaveBeenCalled();
    }
    const { deps: d, invoke } = deps();
    await dispatchCapability(d, 'fs.upload', { path: 'a' });
    expect(invoke).toHaveBeenCalledWith('device_fs_upload', {
      args: { path: 'a', folder: 'agent-inbox', maxBytes: 52428800 },
      grantedRoots: ['/home/robin/Projects'],
      bucket: 'bucket.test',
      uid: 'user-1',
      idToken: 'token-1',
    });
  });
});
