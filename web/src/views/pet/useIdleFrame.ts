import { useEffect, useState } from 'react';

import { type IdleFrame, RESTING_FRAME, startIdleAnimator } from './idleAnimator';

// The idle frame of the pet drawn now, for as long as the caller is mounted.
export function useIdleFrame(): IdleFrame {
  const [frame, setFrame] = useState<IdleFrame>(RESTING_FRAME);
  useEffect(() => startIdleAnimator({ visibility: document, onFrame: setFrame }), []);
  return frame;
}
