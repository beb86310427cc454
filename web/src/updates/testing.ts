// A scripted updater side for the controller's tests: the check, the install with its channel,
// the dialog, the restart and the Ask commands, each recorded.
import { vi } from 'vitest';

import { createStorageArea } from '../frame/storage/storageArea';
import { AttemptRecordStore } from './attemptRecord';
import type { RecoveryTexts, UpdateControllerDeps } from './updateController';

export const RECOVERY_TEXTS: RecoveryTexts = {
  title: 'Update paused',
  retry: 'Retry',
  later: 'Later',
  download: 'Download installer',
  permission: 'permission text',
  disk: 'disk text',
  signature: 'signature text',
  rollback: 'rollback text',
  other: 'other text',
};

export type Offer = { rid: number; version: string } | null | Error;
export type Install = { messages: unknown[]; error?: string };

export function memoryArea() {
  const values = new Map<string, string>();
  return createStorageArea('local', () => ({
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
    removeItem: (key: string) => void values.delete(key),
    key: () => null,
    length: 0,
    clear: () => values.clear(),
  }) as Storage);
}

export function updaterSide(runningVersion = '3.1.1') {
  const offers: Offer[] = [];
  const installs: Install[] = [];
  const calls: { command: string; args?: Record<string, unknown> }[] = [];
  const tracked: [string, Record<string, unknown>][] = [];
  const opened: string[] = [];
  const dialogAnswers: unknown[] = [];
  const area = memoryArea();
  const records = new AttemptRecordStore(area);
  let online = true;
  let channelHandler: ((message: unknown) => void) | null = null;
  let seed = 0;
  // The side's own answers; tests wrap them to watch or change a command.
  const answer = async (command: string, args?: Record<string, unknown>): Promise<unknown> => {
      calls.push({ command, args });
      switch (command) {
        case 'plugin:app|version':
          return runningVersion;
        case 'plugin:updater|check': {
          const offer = offers.length > 0 ? offers.shift() : null;
          if (offer instanceof Error) {
            throw offer.message;
          }
          return offer ?? null;
        }
        case 'install_cached_update': {
          const install = installs.shift() ?? { messages: [] };
          install.messages.forEach((message) => channelHandler?.(message));
          if (install.error !== undefined) {
            throw install.error;
          }
          return null;
        }
        case 'plugin:dialog|message':
          return dialogAnswers.shift() ?? 'Cancel';
        default:
          return null;
      }
  };
  const deps: UpdateControllerDeps = {
    invoke: vi.fn(answer),
    channel: (onMessage) => {
      channelHandler = onMessage;
      return { channelId: 'c' };
    },
    closeAsk: vi.fn(() => Promise.resolve()),
    track: (name, properties) => void tracked.push([name, properties]),
    openExternalUrl: async (url) => void opened.push(url),
    websiteUrl: 'https://corvelle.app/download',
    isOnline: () => online,
    recoveryTexts: () => RECOVERY_TEXTS,
    pageVisible: () => true,
    pageFocused: () => true,
    records,
    // Seeded: every random fraction is one half.
    random: () => 0.5,
    uuid: () => `attempt-${(seed += 1)}`,
  };
  return {
    deps,
    answer,
    offers,
    installs,
    calls,
    tracked,
    opened,
    dialogAnswers,
    records,
    setOnline: (value: boolean) => (online = value),
    checks: () => calls.filter((call) => call.command === 'plugin:updater|check').length,
    failures: () => tracked.filter(([name]) => name === 'update_failed').map(([, p]) => p),
    dialogs: () => calls.filter((call) => call.command === 'plugin:dialog|message'),
  };
}
