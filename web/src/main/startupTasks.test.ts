import { describe, expect, it } from 'vitest';

import {
  type BuiltStartupWork,
  runStartupSteps,
  startupSteps,
  type StartupWork,
  type SurfaceKind,
} from './startupTasks';

function recordingWork(log: string[]) {
  const work = (name: string): StartupWork => (surface) => {
    log.push(name);
    return () => log.push(`stop ${name}@${surface}`);
  };
  const built: BuiltStartupWork = {
    skillAndAskRelays: work('skillAndAskRelays'),
    followSettings: work('followSettings'),
    identityServiceLocale: work('identityServiceLocale'),
    companionPresence: work('companionPresence'),
    heartbeatDrainTriggers: work('heartbeatDrainTriggers'),
    presentationAndSurveys: work('presentationAndSurveys'),
  };
  const pending = {
    wellnessConfigFollower: work('wellnessConfigFollower'),
    resourceConfigMonitor: work('resourceConfigMonitor'),
    petMoveInHoldRelease: work('petMoveInHoldRelease'),
    petAssetRevisionFollower: work('petAssetRevisionFollower'),
    windowAnalyticsRelays: work('windowAnalyticsRelays'),
    petCacheHydration: work('petCacheHydration'),
    adoptionCatalogRefresh: work('adoptionCatalogRefresh'),
    petAssetReconciliation: work('petAssetReconciliation'),
  };
  return startupSteps(built, pending);
}

const everySurface = [
  'followSettings',
  'petAssetRevisionFollower',
  'identityServiceLocale',
  'companionPresence',
  'petCacheHydration',
  'petAssetReconciliation',
];

describe('start-up steps', () => {
  it.each<[SurfaceKind, string[]]>([
    [
      'main',
      [
        'wellnessConfigFollower',
        'resourceConfigMonitor',
        'petMoveInHoldRelease',
        'skillAndAskRelays',
        'followSettings',
        'petAssetRevisionFollower',
        'windowAnalyticsRelays',
        'identityServiceLocale',
        'companionPresence',
        'heartbeatDrainTriggers',
        'petCacheHydration',
        'adoptionCatalogRefresh',
        'presentationAndSurveys',
        'petAssetReconciliation',
      ],
    ],
    ['pet', ['wellnessConfigFollower', ...everySurface]],
    ['screensaver', everySurface],
  ])('the %s window starts its steps in order', (surface, expected) => {
    const log: string[] = [];
    runStartupSteps(surface, recordingWork(log));
    expect(log).toEqual(expected);
  });

  it('stops the started steps last first', () => {
    const log: string[] = [];
    const stop = runStartupSteps('screensaver', recordingWork(log));
    log.length = 0;
    stop();
    expect(log).toEqual([...everySurface].reverse().map((name) => `stop ${name}@screensaver`));
  });

  it('lists fourteen steps and runs a step not given as nothing', () => {
    const log: string[] = [];
    const noop: StartupWork = () => undefined;
    const steps = startupSteps({
      skillAndAskRelays: noop,
      followSettings: () => {
        log.push('followSettings');
      },
      identityServiceLocale: noop,
      companionPresence: noop,
      heartbeatDrainTriggers: noop,
      presentationAndSurveys: noop,
    });
    expect(steps).toHaveLength(14);
    runStartupSteps('main', steps)();
    expect(log).toEqual(['followSettings']);
  });
});
