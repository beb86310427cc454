// The work an App surface starts when it mounts, in the order it must start. The main window
// runs every step; the pet window runs the wellness follower and the steps every surface runs;
// the screensaver window runs only the latter.

export type SurfaceKind = 'main' | 'pet' | 'screensaver';

// A step may hand back what stops it when the surface unmounts.
export type Cleanup = () => void;
export type StartupWork = (surface: SurfaceKind) => Cleanup | void;

export type StartupStepName =
  | 'wellnessConfigFollower'
  | 'resourceConfigMonitor'
  | 'petMoveInHoldRelease'
  | 'skillAndAskRelays'
  | 'followSettings'
  | 'petAssetRevisionFollower'
  | 'windowAnalyticsRelays'
  | 'identityServiceLocale'
  | 'companionPresence'
  | 'heartbeatDrainTriggers'
  | 'petCacheHydration'
  | 'adoptionCatalogRefresh'
  | 'presentationAndSurveys'
  | 'petAssetReconciliation';

export interface StartupStep {
  name: StartupStepName;
  surfaces: readonly SurfaceKind[];
  run: StartupWork;
}

const ALL: readonly SurfaceKind[] = ['main', 'pet', 'screensaver'];
const MAIN: readonly SurfaceKind[] = ['main'];

// The steps whose modules exist; the shell passes them in.
export interface BuiltStartupWork {
  skillAndAskRelays: StartupWork;
  followSettings: StartupWork;
  identityServiceLocale: StartupWork;
  companionPresence: StartupWork;
  heartbeatDrainTriggers: StartupWork;
  presentationAndSurveys: StartupWork;
}

// Steps of subsystems that are not built here yet; each may be given once it exists.
export type PendingStartupWork = Partial<
  Record<Exclude<StartupStepName, keyof BuiltStartupWork>, StartupWork>
>;

// Not built yet: starts nothing until its subsystem exists.
const notBuilt: StartupWork = () => undefined;

export function startupSteps(
  built: BuiltStartupWork,
  pending: PendingStartupWork = {},
): StartupStep[] {
  return [
    {
      name: 'wellnessConfigFollower',
      surfaces: ['main', 'pet'],
      run: pending.wellnessConfigFollower ?? notBuilt,
    },
    {
      name: 'resourceConfigMonitor',
      surfaces: MAIN,
      run: pending.resourceConfigMonitor ?? notBuilt,
    },
    { name: 'petMoveInHoldRelease', surfaces: MAIN, run: pending.petMoveInHoldRelease ?? notBuilt },
    { name: 'skillAndAskRelays', surfaces: MAIN, run: built.skillAndAskRelays },
    { name: 'followSettings', surfaces: ALL, run: built.followSettings },
    {
      name: 'petAssetRevisionFollower',
      surfaces: ALL,
      run: pending.petAssetRevisionFollower ?? notBuilt,
    },
    {
      name: 'windowAnalyticsRelays',
      surfaces: MAIN,
      run: pending.windowAnalyticsRelays ?? notBuilt,
    },
    { name: 'identityServiceLocale', surfaces: ALL, run: built.identityServiceLocale },
    { name: 'companionPresence', surfaces: ALL, run: built.companionPresence },
    { name: 'heartbeatDrainTriggers', surfaces: MAIN, run: built.heartbeatDrainTriggers },
    { name: 'petCacheHydration', surfaces: ALL, run: pending.petCacheHydration ?? notBuilt },
    {
      name: 'adoptionCatalogRefresh',
      surfaces: MAIN,
      run: pending.adoptionCatalogRefresh ?? notBuilt,
    },
    { name: 'presentationAndSurveys', surfaces: MAIN, run: built.presentationAndSurveys },
    {
      name: 'petAssetReconciliation',
      surfaces: ALL,
      run: pending.petAssetReconciliation ?? notBuilt,
    },
  ];
}

// Starts the steps of this surface in order; the returned function stops them, last first.
export function runStartupSteps(surface: SurfaceKind, steps: readonly StartupStep[]): Cleanup {
  const cleanups: Cleanup[] = [];
  for (const step of steps) {
    if (step.surfaces.includes(surface)) {
      const cleanup = step.run(surface);
      if (typeof cleanup === 'function') {
        cleanups.push(cleanup);
      }
    }
  }
  return () => {
    for (const cleanup of cleanups.reverse()) {
      cleanup();
    }
  };
}
