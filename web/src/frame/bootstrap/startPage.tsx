// The entry script's steps, in order: locale, window flags, the start-up tasks of the windows
// that run them, the context-menu rule, the root with its error callbacks, and the view.
import { type ComponentType, StrictMode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

import { withTimeout } from '../bridge';
import { startLocaleFollower } from '../i18n/localeFollower';
import type { LocaleStore } from '../i18n/localeStore';
import { installContextMenuRule } from './contextMenu';
import type { PageServices, RuntimeEnvironment } from './pageServices';
import { installRendererLifecycleDiagnostics } from './rendererDiagnostics';
import {
  diagnosticsRouteOf,
  isMainWindowPage,
  readWindowFlags,
  runsAnalytics,
  type WindowKind,
  windowKindOf,
} from './windowKind';

export const RUNTIME_ENVIRONMENT_LIMIT_MS = 1000;
export const STARTUP_CHECKPOINTS_MS = [10_000, 30_000] as const;
const USER_AGENT_LIMIT = 320;

export interface PageStart {
  readonly search: string;
  readonly window: Window;
  readonly document: Document;
  readonly container: Element;
  // Whether the page runs inside the application (with a bridge) rather than a plain browser.
  readonly desktopHost: boolean;
  readonly services: PageServices;
  readonly locale: LocaleStore;
  // The view itself, or its script's loading when it comes in a chunk of its own.
  readonly viewFor: (kind: WindowKind) => ComponentType | Promise<ComponentType>;
}

// Start-up tasks never stop the view from mounting.
function swallow(task: () => unknown): void {
  try {
    const result = task();
    if (result instanceof Promise) {
      result.catch(() => {});
    }
  } catch {
    // ignored, as every start-up task's own failure is
  }
}

async function recordAppOpened(services: PageServices, userAgent: string): Promise<void> {
  let environment: RuntimeEnvironment;
  try {
    environment = await withTimeout(
      services.readRuntimeEnvironment(),
      RUNTIME_ENVIRONMENT_LIMIT_MS,
    );
  } catch {
    environment = {};
  }
  services.recordAppOpened(environment, userAgent.slice(0, USER_AGENT_LIMIT));
}

export function startPage(start: PageStart): { kind: WindowKind; root: Root } {
  const { services, window, document } = start;
  void startLocaleFollower(start.locale, { desktopHost: start.desktopHost });

  const flags = readWindowFlags(start.search);
  const kind = windowKindOf(flags);

  if (runsAnalytics(flags)) {
    swallow(() => services.startAnalytics());
  }
  if (isMainWindowPage(flags)) {
    swallow(() => services.startDiagnosticsOutbox());
    swallow(() => services.installSuperpowerAnalyticsBridge());
  }
  if (runsAnalytics(flags)) {
    swallow(() => recordAppOpened(services, window.navigator.userAgent));
    swallow(() => services.reportPreviousCrash());
    // Each checkpoint names its own timer's delay, whenever the timer actually ran.
    for (const delay of STARTUP_CHECKPOINTS_MS) {
      window.setTimeout(() => {
        swallow(() => services.recordStartupCheckpoint(delay, document.visibilityState));
      }, delay);
    }
  }

  installContextMenuRule(window, kind);

  const route = diagnosticsRouteOf(flags);
  const root =
    route === null
      ? createRoot(start.container)
      : createRoot(
          start.container,
          installRendererLifecycleDiagnostics(route, { services, window, document }).reactOptions,
        );

  if (kind === 'main') {
    services.startDeviceSocket().catch((error: unknown) => {
      console.error('[device-socket] failed to start', error);
    });
  }
  // A view in a chunk of its own is rendered once its script has arrived; until then the empty,
  // transparent container stands. Rendered behind a placeholder instead, React would hold the
  // arrived view back until the placeholder had shown for its minimum time (300 ms).
  const show = (View: ComponentType) =>
    root.render(
      <StrictMode>
        <View />
      </StrictMode>,
    );
  const view = start.viewFor(kind);
  if (view instanceof Promise) {
    void view.then(show);
  } else {
    show(view);
  }
  swallow(() => services.startIdentitySession(start.search));
  return { kind, root };
}
