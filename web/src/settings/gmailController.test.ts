// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { CONNECT_WAIT_MS, GmailController, type GmailState } from './gmailController';
import { isAllowedConnectLink } from './gmailConnector';

const HOSTS = ['connect.example.com', 'app.example.com', 'backend.example.com'];

describe('isAllowedConnectLink', () => {
  it.each<[string, string, boolean]>([
    ['a connector host over https', 'https://connect.example.com/oauth?x=1', true],
    ['the host in another letter case', 'https://APP.example.com/a', true],
    ['plain http', 'http://connect.example.com/a', false],
    ['another host', 'https://evil.example.net/a', false],
    ['a look-alike host', 'https://connect.example.com.evil.net/a', false],
    ['a port', 'https://connect.example.com:8443/a', false],
    ['user information', 'https://me:pw@connect.example.com/a', false],
    ['an at sign in the authority', 'https://evil.net@connect.example.com/a', false],
    ['white space', 'https://connect.example.com/a b', false],
    ['a backslash', 'https://connect.example.com\\@evil.net/', false],
    ['a control character', 'https://connect.example.com/a\u0007', false],
    ['not an address', 'connect.example.com/a', false],
    ['over 4,096 characters', `https://connect.example.com/${'a'.repeat(4_100)}`, false],
  ])('%s', (_, link, allowed) => {
    expect(isAllowedConnectLink(link, HOSTS)).toBe(allowed);
  });
});

describe('GmailController', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function harness(connections: boolean[]) {
    const log: string[] = [];
    let state: GmailState | null = null;
    let linkAnswer: (signal: AbortSignal) => Promise<string> = async () => 'https://connect.example.com/x';
    const controller = new GmailController({
      readConnection: async () => {
        log.push('read');
        const next = connections.shift();
        if (next === undefined) {
          throw new Error('offline');
        }
        return { connected: next };
      },
      requestConnectLink: (signal) => linkAnswer(signal),
      disconnect: async () => ({ connected: false }),
      openLink: async (url) => {
        log.push(`open ${url}`);
      },
      reportAttempt: (action) => log.push(`attempt ${action}`),
      track: (name, properties) => log.push(`${name} ${JSON.stringify(properties ?? {})}`),
      onChange: (next) => {
        state = next;
      },
    });
    const now = () => state as unknown as GmailState;
    return {
      controller,
      log,
      now,
      setLink: (answer: typeof linkAnswer) => {
        linkAnswer = answer;
      },
    };
  }

  it('connects through the browser and ends the wait when a status says connected', async () => {
    const h = harness([false, true]);
    h.controller.checkStatus();
    await vi.advanceTimersByTimeAsync(0);
    h.controller.connect();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.log).toEqual([
      'read',
      'attempt begin',
      'open https://connect.example.com/x',
      'attempt authorized',
    ]);
    expect(h.now()).toMatchObject({ waiting: true, operation: null });
    // A second press while the browser is awaited does nothing.
    h.controller.connect();
    expect(h.log.filter((line) => line === 'attempt begin')).toHaveLength(1);

    h.controller.checkStatus();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.now()).toMatchObject({ connected: true, waiting: false, info: null });
    await vi.advanceTimersByTimeAsync(CONNECT_WAIT_MS);
    expect(h.now().info).toBeNull();
  });

  it('gives up the wait after 120 s, aborting a request still running', async () => {
    const h = harness([false]);
    let aborted = false;
    h.setLink(
      (signal) =>
        new Promise((_, reject) => {
          signal.addEventListener('abort', () => {
            aborted = true;
            reject(new DOMException('aborted', 'AbortError'));
          });
        }),
    );
    h.controller.connect();
    await vi.advanceTimersByTimeAsync(CONNECT_WAIT_MS - 1);
    expect(h.now().waiting).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(aborted).toBe(true);
    expect(h.now()).toMatchObject({ waiting: false, info: 'timedOut', error: null, operation: null });
    expect(h.log).not.toContain('attempt failed');
  });

  it('fails a connect whose link is refused: no link opened, the attempt failed', async () => {
    const h = harness([]);
    h.setLink(async () => {
      throw new Error('The connect link is not one of the connector service.');
    });
    h.controller.connect();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.log).toEqual(['attempt begin', 'attempt failed']);
    expect(h.now()).toMatchObject({ waiting: false, error: 'connectFailed' });
  });

  it('shows the expiry when a connected account reads as not connected, closing the dialog', async () => {
    const h = harness([true, false]);
    h.controller.checkStatus();
    await vi.advanceTimersByTimeAsync(0);
    h.controller.openDisconnectDialog();
    expect(h.now().dialogOpen).toBe(true);
    h.controller.checkStatus();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.now()).toMatchObject({ connected: false, info: 'expired', dialogOpen: false });
  });

  it('disconnects from the dialog and records each step', async () => {
    const h = harness([true]);
    h.controller.checkStatus();
    await vi.advanceTimersByTimeAsync(0);
    h.controller.openDisconnectDialog();
    h.controller.confirmDisconnect();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.now()).toMatchObject({ connected: false, dialogOpen: false, operation: null });
    expect(h.log.filter((line) => line !== 'read')).toEqual([
      'connector_disconnect_confirm_view {"connector":"gmail"}',
      'connector_disconnect_confirm_click {"connector":"gmail","entry":"settings","action":"disconnect"}',
      'connector_disconnect {"connector":"gmail","entry":"settings"}',
    ]);
  });

  it('runs one operation at a time and reports a failed status read', async () => {
    const h = harness([]);
    h.controller.checkStatus();
    h.controller.checkStatus();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.log).toEqual(['read']);
    expect(h.now()).toMatchObject({ error: 'statusFailed', operation: null, connected: null });
  });
});
