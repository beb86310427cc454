// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';

import { ShareLinkError } from '../ask/api/shareLink';
import { openConfirmedLink, type ReportServices, runLinkAction, shareReport } from './reportActions';

function services(overrides: Partial<ReportServices> = {}): ReportServices {
  return {
    invoke: vi.fn().mockResolvedValue(null),
    shareLink: vi.fn().mockResolvedValue({ url: 'https://share.test/r/1' }),
    userActive: () => true,
    ...overrides,
  };
}

describe('runLinkAction', () => {
  it('asks the user about an address and saves, only while the user is active; it never opens by itself', async () => {
    const idle = services({ userActive: () => false });
    expect(await runLinkAction(idle, { kind: 'open', url: 'https://a.test/' })).toEqual({ line: null });
    expect(await runLinkAction(idle, { kind: 'download', name: 'a', bytes: new Uint8Array([1]) })).toEqual({ line: null });
    expect(idle.invoke).not.toHaveBeenCalled();

    const active = services();
    expect(await runLinkAction(active, { kind: 'open', url: 'mailto:a@b.test' })).toEqual({ confirm: 'mailto:a@b.test' });
    expect(active.invoke).not.toHaveBeenCalled();
    await runLinkAction(active, { kind: 'download', name: 'q1.csv', bytes: new Uint8Array([104, 105]) });
    expect(active.invoke).toHaveBeenCalledWith('save_assistant_download', { name: 'q1.csv', dataBase64: 'aGk=' });
  });

  it('shows the unsupported line for an error and the failure line when the native side refuses', async () => {
    expect(await runLinkAction(services(), { kind: 'error', message: 'unsupported_link' })).toEqual({ line: 'unsupported' });
    const refusing = services({ invoke: vi.fn().mockRejectedValue('no opener') });
    expect(await openConfirmedLink(refusing, 'https://a.test/')).toBe('failed');
    const opening = services();
    expect(await openConfirmedLink(opening, 'https://a.test/')).toBeNull();
    expect(opening.invoke).toHaveBeenCalledWith('open_external_url', { url: 'https://a.test/' });
  });
});

describe('shareReport', () => {
  const path = `/api/assistant/v2/files/f/versions/v/download?sha256=${'a'.repeat(64)}`;

  it('copies the link to the clipboard', async () => {
    const ok = services();
    expect(await shareReport(ok, path, 'u1')).toEqual({ ok: true });
    expect(ok.shareLink).toHaveBeenCalledWith(path, 'u1');
    expect(ok.invoke).toHaveBeenCalledWith('device_clipboard_write', { args: { text: 'https://share.test/r/1' } });
  });

  it('describes each failure for the error panel', async () => {
    const http = new ShareLinkError('http', { request: 'POST x', status: 503, statusText: 'Unavailable', incidentId: 'inc-1' });
    const failedHttp = await shareReport(services({ shareLink: vi.fn().mockRejectedValue(http) }), path, 'u1');
    expect(failedHttp.ok).toBe(false);
    expect(!failedHttp.ok && failedHttp.details.split('\n').slice(0, 4)).toEqual([
      'stage: http',
      'request: POST x',
      'http: 503 Unavailable',
      'incidentId: inc-1',
    ]);

    const unknown = await shareReport(services({ shareLink: vi.fn().mockRejectedValue(new TypeError('boom')) }), path, 'u1');
    expect(unknown).toEqual({ ok: false, details: 'stage: unknown\ncause: TypeError: boom' });

    const clipboard = await shareReport(
      services({ invoke: vi.fn().mockRejectedValue(new Error('no clipboard')) }),
      path,
      'u1',
    );
    expect(clipboard).toEqual({
      ok: false,
      details: 'stage: clipboard\nlink: https://share.test/r/1\ncause: Error: no clipboard',
    });
  });
});
