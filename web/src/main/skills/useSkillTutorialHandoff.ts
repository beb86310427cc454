// The main window's side of the skill tutorial hand-over for its tutorial page: the anchor is
// the pressed button's centre in the page, measured in the main window's current presentation.
// The hints handed over are remembered, and the pet window's practice records of them tracked.
import { useCallback, useEffect, useRef, useState } from 'react';

import { emitTo, invoke, listen, ListenerScope } from '../../frame/bridge';
import type { NativeSkillId } from '../../skills/skillIds';
import { OPTIONAL_PRACTICE_EVENT, recordOptionalPractice } from './optionalPractice';
import { RememberedHints } from './rememberedHints';
import { handOffSkillTutorial, type HandoffBridge } from './tutorialHandoff';

const bridge: HandoffBridge = { invoke, listen, emitTo };

export interface HandoffTarget {
  readonly accountId: string | null;
  readonly petId: string;
}

export interface SkillTutorialHandoff {
  // True while a hand-over runs (the survey waits for it).
  readonly active: boolean;
  handOver(skillId: NativeSkillId, button: HTMLElement): Promise<boolean>;
}

async function anchorOf(button: HTMLElement): Promise<Record<string, unknown>> {
  const rect = button.getBoundingClientRect();
  const presentationId = await invoke<unknown>('get_main_window_presentation_id').catch(
    () => null,
  );
  return {
    clientX: rect.left + rect.width / 2,
    clientY: rect.top + rect.height / 2,
    viewportWidth: window.innerWidth,
    viewportHeight: window.innerHeight,
    ...(typeof presentationId === 'number' ? { mainPresentationId: presentationId } : {}),
  };
}

// `current` reads the signed-in account and the active pet as they are now.
export function useSkillTutorialHandoff(
  current: () => HandoffTarget | null,
  track: (name: string, properties: Record<string, unknown>) => void,
): SkillTutorialHandoff {
  const remembered = useRef(new RememberedHints());
  const [active, setActive] = useState(false);
  const trackRef = useRef(track);
  trackRef.current = track;

  useEffect(() => {
    const scope = new ListenerScope('main-skills');
    void scope.listen(OPTIONAL_PRACTICE_EVENT, (record) => {
      recordOptionalPractice(record, remembered.current, current(), trackRef.current);
    });
    return () => scope.end();
  }, [current]);
  const handOver = useCallback(
    async (skillId: NativeSkillId, button: HTMLElement) => {
      const target = current();
      if (target === null) {
        return false;
      }
      setActive(true);
      try {
        const outcome = await handOffSkillTutorial(
          bridge,
          {
            ...target,
            skillId,
            showHint: true,
            anchor: await anchorOf(button),
            stillCurrent: () => {
              const now = current();
              return now?.accountId === target.accountId && now.petId === target.petId;
            },
          },
          remembered.current,
        );
        return outcome.ok;
      } finally {
        setActive(false);
      }
    },
    [current],
  );
  return { active, handOver };
}
