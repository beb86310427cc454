// The fullscreen overlay's page: a wellness break or the ordinary screensaver, whichever the
// overlay state describes. Like every App surface it runs its share of the start-up work: the
// settings and overlay state, the account's pet cache and its media, and the diagnostics'
// parent snapshot.
import type { AuthSessionController } from '../../frame/auth';
import { useAppRoute } from '../../frame/bootstrap/appRoute';
import { usePetRendererParentDiagnostic } from '../../frame/bootstrap/petRendererDiagnostics';
import { usePetSurface } from '../pet/usePetSurface';
import ScreensaverClock from './ScreensaverClock';
import { useOverlayState } from './useOverlayState';
import WellnessPlayer from './WellnessPlayer';
import './screensaver.css';

export interface ScreensaverViewProps {
  // The window's identity session; the page's own unless a test gives one.
  readonly session?: AuthSessionController | null;
}

export default function ScreensaverView({ session }: ScreensaverViewProps = {}) {
  useAppRoute('screensaver');
  const surface = usePetSurface(session, 'screensaver');
  usePetRendererParentDiagnostic('screensaver', {
    account_uid: surface.accountUid,
    pet_count: surface.view.pets.length,
    pet_enabled: surface.view.petEnabled,
    pet_id: surface.activePet?.petId ?? null,
  });
  const state = useOverlayState();
  const wellness = state.mode === 'wellness';
  return (
    <div
      className="view screensaver-view"
      data-view="screensaver"
      data-mode={state.mode}
      data-showing={state.isShowing}
    >
      {wellness ? (
        <WellnessPlayer key={`wellness-${state.generation}`} state={state} />
      ) : (
        state.isShowing && <ScreensaverClock key={`clock-${state.generation}`} state={state} />
      )}
    </div>
  );
}
