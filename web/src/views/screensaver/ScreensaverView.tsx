// The fullscreen overlay's page: a wellness break or the ordinary screensaver, whichever the
// overlay state describes.
import ScreensaverClock from './ScreensaverClock';
import { useOverlayState } from './useOverlayState';
import WellnessPlayer from './WellnessPlayer';
import './screensaver.css';

export default function ScreensaverView() {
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
