// Several windows of the page in one test: each has its own copy of the modules (as each
// webview has its own page) over its own fake bridge, and events sent with emitTo reach the
// named window stamped with the sender's label, as the native side delivers them.
import { vi } from 'vitest';

import type { FakeBridge } from '../bridge/fakeBridge';

export interface SentEvent {
  readonly from: string;
  readonly target: string;
  readonly event: string;
  readonly payload: unknown;
}

export interface LinkedWindow<M> {
  readonly label: string;
  readonly bridge: FakeBridge;
  // The modules `load` imported for this window.
  readonly page: M;
}

export interface LinkedWindows {
  // Every emitTo of every window, delivered or not, oldest first.
  readonly sent: SentEvent[];
  // Opens a window; `load` must import the modules under test with dynamic imports.
  open<M>(label: string, load: () => Promise<M>): Promise<LinkedWindow<M>>;
  // A closed window receives nothing and sends nothing.
  close(label: string): void;
  // Lets every window's answered calls and their continuations run.
  settle(): Promise<void>;
}

export function linkWindows(): LinkedWindows {
  const windows = new Map<string, FakeBridge>();
  const sent: SentEvent[] = [];
  return {
    sent,
    async open(label, load) {
      vi.resetModules();
      const { createFakeBridge } = await import('../bridge/fakeBridge');
      const bridge = createFakeBridge({ label });
      bridge.handle('plugin:event|emit_to', (args) => {
        const target = String(args.target);
        sent.push({ from: label, target, event: String(args.event), payload: args.payload });
        windows.get(target)?.deliver(String(args.event), args.payload ?? null, label);
        return null;
      });
      windows.set(label, bridge);
      return { label, bridge, page: await load() };
    },
    close(label) {
      windows.get(label)?.uninstall();
      windows.delete(label);
    },
    async settle() {
      for (let round = 0; round < 3; round += 1) {
        for (const bridge of windows.values()) {
          await bridge.settle();
        }
      }
    },
  };
}
