// Wires the skill menu and the skill player to the page: the menu's native resize and its
// finish once drawn, the native return event of the timed-away skill, what the stage shows
// while a skill plays, and the page going away in the middle of one.
import { useCallback, useEffect, useRef, useState } from 'react';

import { emitTo, invoke, ListenerScope } from '../../../frame/bridge';
import type { NativeSkillId } from '../../../skills/skillIds';
import { afterFrames } from '../../../frame/media/afterFrames';
import { createSkillDiagnostics } from './skillDiagnostics';
import { finishDrawnSkillMenu, type MenuSteps, requestSkillMenu } from './skillMenuResize';
import { PetSkillPlayer } from './skillPlayer';
import { type AwayPhase, type SkillOutcome, TIMED_AWAY_RETURN_EVENT } from './timedAwaySkill';

export interface PetSkillInputs {
  // This pet's server id, else its local id.
  readonly petId: string | null;
  readonly accountUid: string | null;
  readonly species: string | null;
  readonly petScale: number;
  readonly petEnabled: boolean;
}

export interface PetSkills {
  readonly menuOpen: boolean;
  readonly playing: NativeSkillId | null;
  readonly pose: string | null;
  readonly awayPhase: AwayPhase | null;
  setMenuOpen(open: boolean): void;
  choose(skill: NativeSkillId): void;
  // Plays `skill` under the caller's intent id; resolves with its outcome.
  practice(skill: NativeSkillId, intentId: string): Promise<SkillOutcome>;
  isMenuOpen(): boolean;
  cancelTimedAway(requestId: string | null): void;
}

interface MenuResize {
  readonly open: boolean;
  readonly generation: number;
  readonly traceId: string;
}

const menuClock = {
  now: () => Date.now(),
  wait: (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)),
};

const menuDiagnostics = createSkillDiagnostics({ emitTo }, () => Date.now());

export function usePetSkills(inputs: PetSkillInputs): PetSkills {
  const latest = useRef(inputs);
  latest.current = inputs;
  const [menuOpen, setMenuOpenState] = useState(false);
  const menuOpenRef = useRef(false);
  const [resize, setResize] = useState<MenuResize | null>(null);
  const [playing, setPlaying] = useState<NativeSkillId | null>(null);
  const [pose, setPose] = useState<string | null>(null);
  const [awayPhase, setAwayPhase] = useState<AwayPhase | null>(null);
  const [player] = useState(
    () =>
      new PetSkillPlayer(
        { invoke, emitTo },
        {
          petId: () => latest.current.petId,
          accountUid: () => latest.current.accountUid,
          species: () => latest.current.species,
          petScale: () => latest.current.petScale,
          onPose: setPose,
          onAwayPhase: setAwayPhase,
          newId: () => crypto.randomUUID(),
          now: () => Date.now(),
        },
      ),
  );

  useEffect(() => {
    const scope = new ListenerScope('skills');
    void scope.listen(TIMED_AWAY_RETURN_EVENT, (record) => player.deliverReturn(record));
    return () => scope.end();
  }, [player]);

  // A reload or a closing window ends the page; an unmount ends this view.
  useEffect(() => {
    const closed = () => player.windowClosed();
    window.addEventListener('pagehide', closed);
    return () => {
      window.removeEventListener('pagehide', closed);
      closed();
    };
  }, [player]);

  // The cursor follows the pet's size during a pointer watch.
  useEffect(() => {
    player.refreshCursor();
  }, [player, inputs.petScale, inputs.species]);

  // Switching the pet off ends a walk off in progress.
  useEffect(() => {
    if (!inputs.petEnabled) {
      player.petHidden();
    }
  }, [player, inputs.petEnabled]);

  const menuSteps = useCallback(
    (): MenuSteps => ({ bridge: { invoke }, diagnostics: menuDiagnostics, petId: latest.current.petId }),
    [],
  );

  // The native side waits for the menu to be drawn at its new size.
  useEffect(() => {
    if (resize === null) {
      return undefined;
    }
    return afterFrames(2, () => {
      finishDrawnSkillMenu(
        menuSteps(),
        menuClock,
        resize.open,
        resize.generation,
        resize.traceId,
      ).catch((error: unknown) =>
        console.error('[skills] failed to finish the skill menu resize', error),
      );
    });
  }, [resize, menuSteps]);

  const setMenuOpen = useCallback((open: boolean) => {
    if (menuOpenRef.current === open) {
      return;
    }
    menuOpenRef.current = open;
    const traceId = crypto.randomUUID();
    requestSkillMenu(menuSteps(), open, traceId).then(
      (generation) => {
        setMenuOpenState(open);
        setResize(generation === null ? null : { open, generation, traceId });
      },
      (error: unknown) => {
        menuOpenRef.current = !open;
        console.error(`[skills] failed to ${open ? 'open' : 'close'} the skill menu`, error);
      },
    );
  }, [menuSteps]);

  const practice = useCallback(
    (skill: NativeSkillId, intentId?: string) => {
      if (player.current !== null) {
        return player.play(skill, intentId); // refused as busy; the playing skill keeps the stage
      }
      setMenuOpen(false);
      setPlaying(skill);
      return player.play(skill, intentId).finally(() => setPlaying(null));
    },
    [player, setMenuOpen],
  );
  const choose = useCallback(
    (skill: NativeSkillId) => {
      void practice(skill);
    },
    [practice],
  );

  const isMenuOpen = useCallback(() => menuOpenRef.current, []);
  const cancelTimedAway = useCallback(
    (requestId: string | null) => player.cancelTimedAway(requestId),
    [player],
  );

  return {
    menuOpen,
    playing,
    pose,
    awayPhase,
    setMenuOpen,
    choose,
    practice,
    isMenuOpen,
    cancelTimedAway,
  };
}
