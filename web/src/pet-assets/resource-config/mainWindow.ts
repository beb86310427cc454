// The main window's resource configurations: the monitor for both species, its triggers, and
// the hand-over to the pet window.
import { resourceConfigIdentity } from './identity';
import {
  activeResourceConfigMonitor,
  type ResourceConfigCheckReason,
  type ResourceConfigMonitor,
  type ResourceConfigMonitorOptions,
} from './monitor';
import { type ActiveResourceConfig, SPECIES, type Species } from './schema';
import { serveConfigsToPetWindow, type WindowMessaging } from './windowBridge';

export type ResourceConfigs = Readonly<Partial<Record<Species, ActiveResourceConfig>>>;

export interface MainResourceConfigOptions
  extends Pick<ResourceConfigMonitorOptions, 'fetch' | 'load' | 'save' | 'now' | 'random'> {
  // Called whenever a species' configuration changed its identity.
  onConfigsChanged?: (configs: ResourceConfigs) => void;
  messaging?: WindowMessaging;
}

export interface MainResourceConfig {
  configs(): ResourceConfigs;
  // For the generation flows ("generation" skips the 15-minute rule of a focus).
  check(species: Species, reason: ResourceConfigCheckReason): Promise<ActiveResourceConfig | null>;
  stop(): void;
}

// Starts the monitor for "cat" and "dog" and follows focus, visibility and the network.
export function startMainResourceConfig(
  options: MainResourceConfigOptions = {},
): MainResourceConfig {
  let configs: ResourceConfigs = {};
  let server: ReturnType<typeof serveConfigsToPetWindow> | null = null;

  const onConfig = (config: ActiveResourceConfig) => {
    const previous = configs[config.species] ?? null;
    if (resourceConfigIdentity(previous) === resourceConfigIdentity(config)) {
      return;
    }
    configs = { ...configs, [config.species]: config };
    options.onConfigsChanged?.(configs);
    server?.send(config);
  };

  const monitor: ResourceConfigMonitor = activeResourceConfigMonitor({
    onConfig,
    onError: (_error, kind) => console.warn(`[resources] ${kind} active config check failed`),
    fetch: options.fetch,
    load: options.load,
    save: options.save,
    now: options.now,
    random: options.random,
  });

  server = serveConfigsToPetWindow({
    current: (kind) => configs[kind] ?? null,
    checkFocus: (kind) => monitor.check(kind, 'focus'),
    messaging: options.messaging,
  });
  for (const config of Object.values(configs)) {
    server.send(config);
  }

  monitor.start(SPECIES);
  const checkAll = (reason: ResourceConfigCheckReason) => {
    for (const kind of SPECIES) {
      void monitor.check(kind, reason);
    }
  };
  const onFocus = () => checkAll('focus');
  const onVisibility = () => {
    if (document.visibilityState === 'visible') {
      checkAll('focus');
    }
  };
  const onOnline = () => checkAll('network_recovery');
  window.addEventListener('focus', onFocus);
  document.addEventListener('visibilitychange', onVisibility);
  window.addEventListener('online', onOnline);

  return {
    configs: () => configs,
    check: (kind, reason) => monitor.check(kind, reason),
    stop() {
      monitor.stop();
      server?.stop();
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onVisibility);
      window.removeEventListener('online', onOnline);
    },
  };
}
