// "homepage_first_view": which onboarding path led to an account's first home list.
import { frameKeys, localArea, type StorageArea } from '../frame/storage';
import type { OnboardingPath } from './flowMachine';

export type FirstViewSource = 'onboarding_adopt' | 'onboarding_invite';

const SOURCES: ReadonlySet<string> = new Set(['onboarding_adopt', 'onboarding_invite']);

export interface FirstHomeView {
  // A path picked in the automatic onboarding (not from the home).
  notePathChoice(path: OnboardingPath, uid: string | null): void;
  // The first home list of a signed-in account: the source to record, at most once.
  takeSource(uid: string): FirstViewSource | null;
}

export function createFirstHomeView(area: StorageArea = localArea): FirstHomeView {
  let signedOutSource: FirstViewSource | null = null;
  // Keeps it to once per page when the storage takes no writes.
  const sentInPage = new Set<string>();

  const isSent = (uid: string) =>
    area.read(frameKeys.homepageFirstViewSent(uid)) === '1' || sentInPage.has(uid);

  return {
    notePathChoice(path, uid) {
      const source: FirstViewSource = path === 'adopt' ? 'onboarding_adopt' : 'onboarding_invite';
      if (uid === null) {
        signedOutSource = source;
        return;
      }
      if (!isSent(uid)) {
        area.write(frameKeys.homepageFirstViewPending(uid), source);
      }
    },
    takeSource(uid) {
      const pendingKey = frameKeys.homepageFirstViewPending(uid);
      if (isSent(uid)) {
        area.remove(pendingKey);
        return null;
      }
      const pending = area.read(pendingKey);
      const source =
        pending !== null && SOURCES.has(pending) ? (pending as FirstViewSource) : signedOutSource;
      if (source === null) {
        return null;
      }
      area.write(frameKeys.homepageFirstViewSent(uid), '1');
      sentInPage.add(uid);
      area.remove(pendingKey);
      signedOutSource = null;
      return source;
    },
  };
}
