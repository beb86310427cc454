import { useEffect, useState } from 'react';

import { type PetRenderState, RendererReadiness } from './rendererReadiness';

// One readiness reporter for the view's lifetime, told about every change of what is drawn.
export function useRendererReadiness(state: PetRenderState): void {
  const [readiness, setReadiness] = useState<RendererReadiness | null>(null);
  useEffect(() => {
    const created = new RendererReadiness();
    setReadiness(created);
    return () => created.dispose();
  }, []);

  const { target, settingsRevision, drawn } = state;
  const petId = target?.petId ?? null;
  const assetStateId = target?.assetStateId ?? null;
  useEffect(() => {
    readiness?.update({
      target: petId !== null && assetStateId !== null ? { petId, assetStateId } : null,
      settingsRevision,
      drawn,
    });
  }, [readiness, petId, assetStateId, settingsRevision, drawn]);
}
