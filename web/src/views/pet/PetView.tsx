import './PetView.css';

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import type { AuthSessionController } from '../../frame/auth';
import { ListenerScope } from '../../frame/bridge';
import { useAppRoute } from '../../frame/bootstrap/appRoute';
import { usePetRendererParentDiagnostic } from '../../frame/bootstrap/petRendererDiagnostics';
import { useLocale } from '../../frame/i18n';
import { cachedMediaAddress } from '../../pet-assets';
import { usePetOrchestration } from '../../pet-assets/orchestration';
import { usePlaybackManifest } from '../../pet-assets/playback-manifest';
import ReplyBubble from './ask/ReplyBubble';
import PracticePromptBubble from './reminder/PracticePromptBubble';
import { usePracticePrompt } from './reminder/usePracticePrompt';
import { usePetAskRelay } from './ask/usePetAskRelay';
import { firstLoadStalled } from './firstLoadStall';
import { HintRegionReporter } from './hintRegions';
import { startPetPage } from './petPageSession';
import { PetStage } from './PetStage';
import PetUpdateButton from './PetUpdateButton';
import { PetVideo } from '../../frame/media/PetVideo';
import { usePetWellnessRun } from './wellness/usePetWellnessRun';
import { PlaceholderPet } from './PlaceholderPet';
import SkillHint from './skills/SkillHint';
import SkillMenu from './skills/SkillMenu';
import { usePetSkills } from './skills/usePetSkills';
import { useSkillTutorial } from './skills/useSkillTutorial';
import type { DrawnStage, PetTarget } from './rendererReadiness';
import { requestAskFromPet } from './requestAsk';
import { stageMediaOf } from './stageMedia';
import { stageGeometry } from './stageGeometry';
import { useGeometryRelease } from './useGeometryRelease';
import { usePetInteraction } from './usePetInteraction';
import { usePetSurface } from './usePetSurface';
import { usePetUpdatePrompt } from './usePetUpdatePrompt';
import { usePointerHints } from './usePointerHints';
import { useRendererReadiness } from './useRendererReadiness';
import { useMoveInSuppression } from './useMoveInSuppression';
import { useWindowSize } from './useWindowSize';
import WellnessBubble from './wellness/WellnessBubble';
import { usePetWellnessScheduler } from './wellness/usePetWellnessScheduler';

interface Drawn {
  readonly key: string;
  readonly stage: DrawnStage;
}

const NO_PATHS: readonly string[] = [];

function drawKeyOf(target: PetTarget): string {
  return `${target.petId}|${target.assetStateId}`;
}

export interface PetViewProps {
  // The window's identity session; the page's own unless a test gives one.
  readonly session?: AuthSessionController | null;
}

function LivePetView({ session }: PetViewProps) {
  const { LL } = useLocale();
  const surface = usePetSurface(session);
  const active = surface.activePet;
  // The drawing of a video that could not be loaded; the placeholder stands in for it.
  const [failed, setFailed] = useState<string | null>(null);
  const [drawn, setDrawn] = useState<Drawn | null>(null);
  const windowSize = useWindowSize();
  const interaction = usePetInteraction(requestAskFromPet);
  const updatePrompt = usePetUpdatePrompt();
  const askRelay = usePetAskRelay();
  const practice = usePracticePrompt();

  // What of the window besides the pet takes the pointer; the rest lets clicks through.
  const root = useRef<HTMLDivElement>(null);
  const [hints] = useState(() => new HintRegionReporter());
  usePointerHints(root, hints);

  useEffect(() => {
    const scope = new ListenerScope('pet');
    void startPetPage(scope, hints);
    return () => scope.end();
  }, [hints]);

  const petId = active?.petId ?? null;
  // The pet as the skills' native commands and the main window name it.
  const skillPetId = active === null ? null : (active.profile?.serverId ?? active.petId);
  const skills = usePetSkills({
    petId: skillPetId,
    accountUid: surface.accountUid,
    species: active?.species ?? null,
    petScale: surface.view.petScale,
    petEnabled: surface.view.petEnabled,
  });
  const tutorial = useSkillTutorial(skillPetId, skills);
  const { setMenuOpen } = skills;
  const closeSkillMenu = useCallback(() => setMenuOpen(false), [setMenuOpen]);
  const media = active === null ? null : stageMediaOf(active.petId, active.idleVideo, failed);
  const assetStateId = media?.assetStateId ?? null;
  const video = media?.video ?? null;
  const target = useMemo<PetTarget | null>(
    () => (petId === null || assetStateId === null ? null : { petId, assetStateId }),
    [petId, assetStateId],
  );
  const drawKey = target === null ? null : drawKeyOf(target);
  // One display attempt per pet and media state the stage sets out to draw.
  const displayAttemptId = useMemo(() => (drawKey === null ? null : crypto.randomUUID()), [drawKey]);
  // The behaviour runtime's form of the species' playback manifest; null until one is usable.
  const species = active?.species ?? null;
  const playback = usePlaybackManifest(target === null ? null : species);
  // The behaviour the stage follows; the placeholder pet shows which release is in force.
  const orchestration = usePetOrchestration(target === null ? null : species);

  const onDrawn = useCallback(
    (stage: Exclude<DrawnStage, 'none'>) => {
      if (drawKey !== null) {
        setDrawn({ key: drawKey, stage });
      }
    },
    [drawKey],
  );
  const onVideoFailed = useCallback(() => setFailed(assetStateId), [assetStateId]);

  const drawnStage = drawn !== null && drawn.key === drawKey ? drawn.stage : 'none';
  useRendererReadiness({ target, settingsRevision: surface.mutations, drawn: drawnStage });
  useGeometryRelease(drawnStage, windowSize);
  const activeIds = useMemo(
    () => (active === null ? [] : [...new Set([active.petId, skillPetId ?? active.petId])]),
    [active, skillPetId],
  );
  useMoveInSuppression(activeIds);
  usePetRendererParentDiagnostic('pet', {
    account_uid: surface.accountUid,
    pet_count: surface.view.pets.length,
    pet_enabled: surface.view.petEnabled,
    pet_id: petId,
  });

  // The wellness run's clips play on their own layer over the stage while they hold it.
  const experienceLayer = useRef<HTMLDivElement>(null);
  const videoPaths = active?.profile?.generatedVideoPaths ?? NO_PATHS;
  const wellnessRun = usePetWellnessRun(experienceLayer, {
    petId,
    petName: active?.profile?.name ?? '',
    videoPaths,
    videoRevision: surface.videoRevision,
    config: surface.resourceConfig,
    petShown: surface.view.petEnabled,
  });
  const experienceShowing = wellnessRun.showing;
  // A skill playing (the walk off included) holds the pet: no invitation, no update offer.
  const skillBusy = skills.playing !== null || skills.awayPhase !== null;
  const invitation = usePetWellnessScheduler({
    run: wellnessRun.run,
    playback: wellnessRun.playback,
    petId,
    petEnabled: surface.view.petEnabled,
    wellnessEnabled: surface.view.wellnessEnabled,
    frequency: surface.view.wellnessFrequency,
    videoPaths,
    resourceConfig: surface.resourceConfig,
    schedule: playback.runtime,
    updatePromptShown: updatePrompt !== null,
    skillHoldsPet: skillBusy || skills.menuOpen,
    petDrawn: drawnStage !== 'none',
  });

  // While the menu is open the native layout adds room above and to the left of the stage, which
  // keeps its size and its bottom-right corner. The window may grow before the native side
  // answers the request, so the layout follows the request, not only its answer.
  const menuLayout = skills.menuOpen || skills.isMenuOpen();
  const compactStage = useRef(stageGeometry(windowSize.width, windowSize.height));
  if (!menuLayout) {
    compactStage.current = stageGeometry(windowSize.width, windowSize.height);
  }
  const stage = menuLayout
    ? menuStage(compactStage.current.size, windowSize.width, windowSize.height)
    : compactStage.current;
  // Idle means no wellness run holds the stage (the update prompt waits for that only); the
  // skill menu's button also waits for a skill, a tutorial hint or the menu itself to end.
  const petIdleAndShown =
    surface.view.petEnabled && target !== null && drawnStage !== 'none' && !experienceShowing;
  const skillsAvailable =
    petIdleAndShown && skills.playing === null && tutorial.shown === null && !skills.menuOpen;
  // The update offer waits for any skill, tutorial hint or invitation to end; an open menu only
  // hides it, and is closed when the offer becomes showable.
  const updateAvailable =
    petIdleAndShown && !skillBusy && tutorial.shown === null && invitation.bubble.phase === 'hidden';
  const away = skills.awayPhase;
  const walkedOut = away !== null && away !== 'exit-preparing' && away !== 'returning';
  return (
    <div
      ref={root}
      className="view pet-view"
      data-view="pet"
      data-skill-playing={skills.playing ?? undefined}
    >
      <div
        ref={experienceLayer}
        className="pet-experience"
        data-showing={experienceShowing}
        style={{ left: stage.left, top: stage.top, width: stage.size, height: stage.size }}
      />
      <div className="pet-skill-walk" data-away={walkedOut ? 'out' : 'in'}>
        {target !== null && stage.size > 0 && (
          <PetStage
            geometry={stage}
            hidden={experienceShowing}
            petId={target.petId}
            displayAttemptId={displayAttemptId}
            sourceSlot={video?.slot ?? null}
            drawn={drawnStage !== 'none'}
            playbackRelease={playback.runtime?.releaseId ?? undefined}
            orchestrationRelease={orchestration?.releaseId ?? undefined}
          >
            {video !== null ? (
              <PetVideo
                key={drawKey}
                src={cachedMediaAddress(video.path, surface.videoRevision)}
                slot={video.slot}
                label={LL.pet.openAsk()}
                onDrawn={onDrawn}
                onFailed={onVideoFailed}
                interaction={interaction}
              />
            ) : (
              <PlaceholderPet
                key={drawKey}
                petId={target.petId}
                species={species ?? 'cat'}
                label={LL.pet.openAsk()}
                onDrawn={onDrawn}
                interaction={interaction}
              />
            )}
          </PetStage>
        )}
        {skills.pose !== null && (
          <img
            className="pet-skill-pose"
            alt=""
            src={cachedMediaAddress(skills.pose, surface.videoRevision)}
            style={{ left: stage.left, top: stage.top, width: stage.size, height: stage.size }}
          />
        )}
      </div>
      {/* Above the pet's head, in the band over the stage that the layout keeps for what the
          pet offers; one offer at a time there, so not while a wellness invitation shows. */}
      {skillsAvailable && invitation.bubble.phase === 'hidden' && stage.size > 0 && (
        <button
          type="button"
          className="skill-menu-toggle"
          style={{ left: stage.left + stage.size / 2, top: Math.max(stage.top - 36, 4) }}
          onClick={() => skills.setMenuOpen(true)}
        >
          {LL.skills.open()}
        </button>
      )}
      {skills.menuOpen && (
        <SkillMenu onChoose={skills.choose} onClose={() => skills.setMenuOpen(false)} />
      )}
      {stage.size > 0 && (
        <div
          className="pet-update-anchor"
          style={{ left: stage.left + stage.size / 2, top: stage.top + 4 }}
        >
          <PetUpdateButton
            prompt={updatePrompt}
            petAvailable={updateAvailable}
            skillMenuOpen={skills.menuOpen}
            closeSkillMenuQuietly={closeSkillMenu}
          />
        </div>
      )}
      {stage.size > 0 && (
        <div className="wellness-bubble-anchor" style={{ left: stage.left + stage.size / 2, top: stage.top - 64 }}>
          <WellnessBubble bubble={invitation.bubble} onJoin={invitation.join} />
        </div>
      )}
      {practice.tutorialId !== null && stage.size > 0 && (
        <div className="practice-prompt-anchor" style={{ top: Math.max(stage.top - 96, 4) }}>
          <PracticePromptBubble prompt={practice} />
        </div>
      )}
      {askRelay.reply !== null && stage.size > 0 && (
        <div className="pet-reply-anchor" style={{ left: stage.left + 4, top: stage.top + stage.size / 4 }}>
          <ReplyBubble onOpen={askRelay.openReply} />
        </div>
      )}
      {tutorial.shown?.hint === true && (
        <SkillHint
          key={tutorial.shown.event.correlationId}
          skillId={tutorial.shown.event.skillId}
          onDrawn={tutorial.noteHintDrawn}
          onDismiss={tutorial.dismiss}
          onTry={petIdleAndShown && skills.playing === null ? tutorial.tryHint : undefined}
        />
      )}
    </div>
  );
}

// The stage in the menu layout: its compact size, at the window's bottom right, kept that far
// from the right edge as the compact layout keeps it.
function menuStage(size: number, width: number, height: number) {
  const inset = Math.max(292 - size, 0) / 2;
  return { left: width - inset - size, top: height - size, size };
}

// A load held back by the stall test switch mounts nothing that draws or reports.
export default function PetView(props: PetViewProps) {
  useAppRoute('pet');
  if (firstLoadStalled()) {
    return <div className="view pet-view" data-view="pet" data-stalled-first-load="" />;
  }
  return <LivePetView {...props} />;
}
