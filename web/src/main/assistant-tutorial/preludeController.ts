// The main window's side of the assistant tutorial: the prelude that offers it once per
// account and pet (Gmail, the shortcut permission, the hand-off), its replay, the start, and
// the watch over a running tutorial that ends it when the account, pet or assistant changes.
import { makeUiMessage, MessageError, type UiText } from '../../frame/i18n';
import { cachedSkillAssetsSchema } from '../../pet-assets/resource-config';
import type { TutorialSnapshot } from '../../views/assistant-tutorial/snapshot';
import { CONNECTION_CANCELLED } from './gmailConnect';
import { readPermissionHistory, updatePermissionHistory } from './permissionHistory';
import {
  dailyPromptDue,
  notePromptOpened,
  OPEN_PERMISSIONS_FAILED,
  permissionGranted,
  type PromptSource,
  runPermissionStep,
} from './shortcutPermission';
import { interruptRun, runIsActive, runMustEnd, type RunWatcher } from './runWatch';
import {
  type Candidate,
  EMPTY_VIEW,
  type PreludeDeps,
  type PreludeFacts,
  type PreludePet,
  type PreludeStage,
  PRELUDE_TEXTS,
  preludeKey,
  type PreludeView,
} from './preludeView';
import { findTutorialMedia } from './tutorialMedia';

export {
  type Candidate,
  EMPTY_VIEW,
  type PreludeDeps,
  type PreludeFacts,
  type PreludeMode,
  type PreludePet,
  type PreludeStage,
  PRELUDE_TEXTS,
  preludeKey,
  type PreludeView,
} from './preludeView';

// What other screens need to know while deciding whether to put something in front.
let status: { pending: boolean; stage: PreludeStage | null } = { pending: false, stage: null };
export function assistantTutorialPreludeStatus(): { pending: boolean; stage: PreludeStage | null } {
  return status;
}

export class PreludeController {
  private view: PreludeView = EMPTY_VIEW;
  private facts: PreludeFacts = {
    enabled: false,
    accountId: null,
    activePet: null,
    pets: [],
    assistantAvailable: false,
  };
  private generation = 0;
  private readonly askedKeys = new Set<string>();
  private readonly viewsSent = new Set<string>();
  private readonly marked = new Set<string>();
  private replays = 0;
  private gmailAbort: AbortController | null = null;
  private promptAnswer: ((passed: boolean) => void) | null = null;
  private recheckTimer: ReturnType<typeof setInterval> | null = null;
  private watcher: RunWatcher | null = null;
  private switchedPetsWhileSignedIn = false;
  private tutorialShown: boolean | null = null;
  private stopped = false;
  // The run and step last sent "interrupted", so that one change sends it once.
  private interrupting: string | null = null;
  // The pet the automatic prelude switched to: that switch is not the user's.
  private switchingTo: string | null = null;
  // One look for a ready pet at a time; a change meanwhile asks for another look.
  private seeking = false;
  private seekAgain = false;

  constructor(
    private readonly deps: PreludeDeps,
    private readonly onChange: (view: PreludeView) => void,
  ) {}

  current(): PreludeView {
    return this.view;
  }

  begin(): void {
    this.watcher = this.deps.watch(
      (run) => this.runChanged(run),
      () => this.set({ error: makeUiMessage(PRELUDE_TEXTS.connectionUnavailable) }),
    );
  }

  // Leaving the screen: the prompt closes without passing and a running tutorial ends.
  dispose(): void {
    this.stopped = true;
    this.reset();
    this.watcher?.stop();
    const run = this.view.run;
    if (run !== null && runIsActive(run)) {
      interruptRun(this.deps.invoke, run).catch(() => undefined);
    }
    status = { pending: false, stage: null };
  }

  update(next: PreludeFacts): void {
    const before = this.facts;
    this.facts = next;
    if (before.accountId !== next.accountId || before.enabled !== next.enabled) {
      this.reset();
      this.switchedPetsWhileSignedIn = false;
      this.tutorialShown = null;
    } else if (
      next.accountId !== null &&
      before.activePet !== null &&
      next.activePet !== null &&
      before.activePet.id !== next.activePet.id
    ) {
      if (next.activePet.id === this.switchingTo) {
        this.switchingTo = null;
      } else {
        this.switchedPetsWhileSignedIn = true;
      }
    }
    this.endForeignRun();
    this.stageCandidate();
    void this.considerAutomatic();
    void this.considerDailyPrompt();
  }

  // The window gained focus or became visible.
  windowAttention(): void {
    void this.recheckPrompt();
    // The pet's media may have arrived since the last look.
    void this.considerAutomatic();
    void this.considerDailyPrompt();
  }

  async replay(): Promise<void> {
    const { enabled, accountId, activePet } = this.facts;
    const refused = () => this.set({ error: makeUiMessage(PRELUDE_TEXTS.resourcesNotReady) });
    if (!enabled || accountId === null || activePet === null || runIsActive(this.view.run)) {
      refused();
      return;
    }
    if (!(await this.hasTutorialMedia(activePet.id))) {
      refused();
      return;
    }
    this.reset();
    this.replays += 1;
    this.offer({
      accountId,
      key: `${preludeKey(accountId, activePet.id)}:replay:${this.replays}`,
      mode: 'replay',
      pet: activePet,
      stage: null,
    }, 'gmail');
  }

  // ---- the stages ----

  async connectGmail(): Promise<void> {
    const candidate = this.view.candidate;
    if (candidate?.stage !== 'gmail' || this.view.connecting) {
      return;
    }
    const abort = new AbortController();
    this.gmailAbort = abort;
    this.set({ connecting: true, error: null });
    try {
      await this.deps.connectGmail(abort.signal);
      if (this.view.candidate?.key !== candidate.key) {
        return;
      }
      this.deps.track('superpower_gmail_connect', { entry: 'onboarding' });
      this.set({ connecting: false });
      this.moveOnFromGmail(candidate.key);
    } catch (error) {
      if (this.gmailAbort === abort && this.view.candidate?.key === candidate.key) {
        const cancelledNow = error instanceof Error && error.message === CONNECTION_CANCELLED;
        console.warn('[assistant-tutorial] gmail connection did not finish');
        this.set({
          connecting: false,
          error: cancelledNow
            ? CONNECTION_CANCELLED
            : error instanceof MessageError
              ? error.uiMessage
              : makeUiMessage(PRELUDE_TEXTS.couldNotConnectGmail),
        });
      }
    } finally {
      if (this.gmailAbort === abort) {
        this.gmailAbort = null;
      }
    }
  }

  cancelGmail(): void {
    this.gmailAbort?.abort();
  }

  skipGmail(): void {
    const candidate = this.view.candidate;
    if (candidate?.stage !== 'gmail' || this.view.connecting) {
      return;
    }
    this.deps.track('superpower_gmail_skip', {});
    this.moveOnFromGmail(candidate.key);
  }

  clearError(): void {
    this.set({ error: null });
  }

  // The prelude is closed without starting.
  dismiss(): void {
    this.reset();
  }

  async continueToTutorial(): Promise<void> {
    const candidate = this.view.candidate;
    const { accountId, activePet, assistantAvailable } = this.facts;
    if (
      candidate?.stage !== 'handoff' ||
      this.view.busy ||
      candidate.accountId !== accountId ||
      !assistantAvailable ||
      runIsActive(this.view.run)
    ) {
      return;
    }
    this.deps.track('superpower_tutorial_start', {});
    if (activePet?.id !== candidate.pet.id) {
      this.deps.track('superpower_tutorial_start_failed', {
        reason: 'pet_changed',
        mode: candidate.mode,
      });
      if (candidate.mode === 'replay') {
        this.drop(makeUiMessage(PRELUDE_TEXTS.petChanged));
      } else {
        await this.switchPet(candidate.pet.id);
      }
      return;
    }
    this.set({ busy: true, error: null });
    try {
      const outcome = await this.deps.start({
        mode: candidate.mode,
        accountId: candidate.accountId,
        petId: candidate.pet.id,
        petName: candidate.pet.name,
        petPronoun: candidate.pet.pronoun,
      });
      if (outcome.started) {
        this.watcher?.merge(outcome.snapshot);
        this.drop(null);
        return;
      }
      this.deps.track('superpower_tutorial_start_failed', {
        reason: 'not_ready',
        failure_stage: outcome.stage,
        mode: candidate.mode,
      });
      this.showForContext(
        candidate,
        outcome.stage === 'already_starting'
          ? makeUiMessage(PRELUDE_TEXTS.stillPreparing)
          : outcome.message,
      );
    } catch (error) {
      console.warn('[assistant-tutorial] start request failed', error);
      this.deps.track('superpower_tutorial_start_failed', {
        reason: 'request_failed',
        mode: candidate.mode,
      });
      this.showForContext(candidate, makeUiMessage(PRELUDE_TEXTS.couldNotStart));
    } finally {
      this.set({ busy: false });
    }
  }

  // ---- the permission prompt ----

  async enablePermission(): Promise<void> {
    if (this.view.prompt === null) {
      return;
    }
    this.deps.track('superpower_tutorial_shift_authorization_success', {});
    try {
      if (await this.deps.permission.check(true)) {
        this.closePrompt(true);
      }
    } catch {
      this.set({ promptError: makeUiMessage(OPEN_PERMISSIONS_FAILED) });
    }
  }

  notNow(): void {
    this.closePrompt(true);
  }

  // ---- inside ----

  private set(change: Partial<PreludeView>): void {
    if (this.stopped && change.run === undefined) {
      return;
    }
    this.view = { ...this.view, ...change };
    const candidate = this.view.candidate;
    status = { pending: candidate !== null, stage: candidate?.stage ?? null };
    this.onChange(this.view);
  }

  private reset(): void {
    this.generation += 1;
    this.gmailAbort?.abort();
    this.gmailAbort = null;
    this.closePrompt(false);
    this.set({ candidate: null, busy: false, connecting: false, error: null });
  }

  private drop(error: UiText): void {
    this.closePrompt(false);
    this.set({ candidate: null, connecting: false, error });
  }

  private showForContext(candidate: Candidate, message: UiText): void {
    if (
      this.facts.accountId === candidate.accountId &&
      this.facts.activePet?.id === candidate.pet.id
    ) {
      this.set({ error: message });
    }
  }

  private async switchPet(petId: string): Promise<void> {
    try {
      await this.deps.switchActivePet(petId);
    } catch (error) {
      console.warn('[assistant-tutorial] failed to switch tutorial pet', error);
      this.set({ error: makeUiMessage(PRELUDE_TEXTS.couldNotPrepare) });
    }
  }

  private async hasTutorialMedia(petId: string): Promise<boolean> {
    try {
      const assets = cachedSkillAssetsSchema.parse(
        await this.deps.invoke('get_pet_cached_skill_assets', { petId }),
      );
      return findTutorialMedia(assets).media !== null;
    } catch {
      return false;
    }
  }

  private async considerAutomatic(): Promise<void> {
    if (this.seeking) {
      this.seekAgain = true;
      return;
    }
    this.seeking = true;
    try {
      do {
        this.seekAgain = false;
        await this.offerReadyPet();
      } while (this.seekAgain && !this.stopped);
    } finally {
      this.seeking = false;
    }
  }

  // The active pet first, then the account's other pets in order.
  private petsToTry(): PreludePet[] {
    const { activePet, pets } = this.facts;
    const others = pets.filter((pet) => pet.id !== activePet?.id);
    return activePet === null ? others : [activePet, ...others];
  }

  private async offerReadyPet(): Promise<void> {
    const { enabled, accountId } = this.facts;
    // An account that saw the prelude gets none again, for no pet.
    if (
      !enabled ||
      accountId === null ||
      this.tutorialShown === true ||
      this.view.candidate !== null ||
      runIsActive(this.view.run)
    ) {
      return;
    }
    const generation = this.generation;
    let ready: PreludePet | null = null;
    for (const pet of this.petsToTry()) {
      const key = preludeKey(accountId, pet.id);
      if (this.askedKeys.has(key)) {
        continue;
      }
      // A pet without its tutorial media is not ready yet: looked at again on a later change.
      if (await this.hasTutorialMedia(pet.id)) {
        ready = pet;
        break;
      }
      if (this.generation !== generation) {
        return;
      }
    }
    if (ready === null) {
      return;
    }
    const key = preludeKey(accountId, ready.id);
    this.askedKeys.add(key);
    const readyId = ready.id;
    const stillCurrent = () =>
      this.generation === generation &&
      this.facts.accountId === accountId &&
      this.petsToTry().some((pet) => pet.id === readyId);
    let shown: boolean;
    try {
      shown = (await this.deps.invoke('has_shown_assistant_tutorial', { accountId })) === true;
    } catch (error) {
      console.warn('[assistant-tutorial] could not read the shown state', error);
      return;
    }
    this.tutorialShown = shown;
    if (!stillCurrent() || shown || this.view.candidate !== null) {
      return;
    }
    const opening = await this.openingStage();
    if (!stillCurrent() || this.view.candidate !== null) {
      return;
    }
    this.offer({ accountId, key, mode: 'auto', pet: ready, stage: null }, opening);
    // The candidate is staged once its pet is the active one.
    if (this.facts.activePet?.id !== ready.id) {
      this.switchingTo = ready.id;
      await this.switchPet(ready.id);
    }
  }

  // An automatic prelude skips Gmail when it is connected already, and the permission step
  // when it would pass by itself.
  private async openingStage(): Promise<PreludeStage> {
    let connected = false;
    try {
      connected = await this.deps.gmailConnected(new AbortController().signal);
    } catch {
      connected = false;
    }
    return connected ? this.afterGmail() : 'gmail';
  }

  private afterGmail(): PreludeStage {
    return readPermissionHistory(this.deps.permission.area).tutorialPetId === null
      ? 'shortcut'
      : 'handoff';
  }

  private pendingStage: PreludeStage = 'gmail';

  private offer(candidate: Candidate, stage: PreludeStage): void {
    this.pendingStage = stage;
    this.set({ candidate, error: null });
    this.stageCandidate();
  }

  private stageCandidate(): void {
    const candidate = this.view.candidate;
    if (candidate === null) {
      return;
    }
    const { accountId, activePet, assistantAvailable } = this.facts;
    const forActivePet = activePet?.id === candidate.pet.id;
    if (candidate.stage !== null) {
      if (!forActivePet && !this.view.busy) {
        this.drop(null);
      }
      return;
    }
    if (
      candidate.accountId === accountId &&
      forActivePet &&
      assistantAvailable &&
      !runIsActive(this.view.run)
    ) {
      this.enterStage(candidate, this.pendingStage);
    }
  }

  private enterStage(candidate: Candidate, stage: PreludeStage): void {
    const staged = { ...candidate, stage };
    this.set({ candidate: staged });
    if (stage === 'shortcut') {
      void this.runShortcutStage(staged);
      return;
    }
    const viewKey = `${staged.key}|${stage}`;
    if (!this.viewsSent.has(viewKey)) {
      this.viewsSent.add(viewKey);
      this.deps.track('superpower_prelude_view', { stage, mode: staged.mode });
    }
    if (staged.mode === 'auto' && !this.marked.has(staged.key)) {
      this.marked.add(staged.key);
      this.tutorialShown = true;
      this.deps
        .invoke('mark_assistant_tutorial_shown', { accountId: staged.accountId })
        .catch((error: unknown) => {
          console.warn('[assistant-tutorial] failed to persist shown state', error);
        });
    }
  }

  private moveOnFromGmail(key: string): void {
    const candidate = this.view.candidate;
    if (candidate?.key === key) {
      this.enterStage(candidate, this.afterGmail());
    }
  }

  private async runShortcutStage(candidate: Candidate): Promise<void> {
    try {
      const passed = await runPermissionStep(this.deps.permission, candidate.pet.id, (source) =>
        this.openPrompt(source),
      );
      if (this.view.candidate?.key !== candidate.key) {
        return;
      }
      if (passed) {
        this.enterStage(candidate, 'handoff');
      } else {
        this.drop(null);
      }
    } catch (error) {
      console.warn('[assistant-tutorial] shortcut permission step failed', error);
      if (this.view.candidate?.key === candidate.key) {
        this.enterStage(candidate, 'gmail');
        this.set({ error: makeUiMessage(PRELUDE_TEXTS.permissionError) });
      }
    }
  }

  private openPrompt(source: PromptSource): Promise<boolean> {
    this.closePrompt(false);
    notePromptOpened(this.deps.permission, source);
    this.set({ prompt: source, promptError: null });
    this.recheckTimer = setInterval(() => void this.recheckPrompt(), 1000);
    return new Promise((resolve) => {
      this.promptAnswer = resolve;
    });
  }

  private closePrompt(passed: boolean): void {
    if (this.recheckTimer !== null) {
      clearInterval(this.recheckTimer);
      this.recheckTimer = null;
    }
    const answer = this.promptAnswer;
    this.promptAnswer = null;
    if (this.view.prompt !== null) {
      this.set({ prompt: null, promptError: null });
    }
    answer?.(passed);
  }

  private async recheckPrompt(): Promise<void> {
    if (this.view.prompt !== null && (await permissionGranted(this.deps.permission))) {
      this.closePrompt(true);
    }
  }

  private async considerDailyPrompt(): Promise<void> {
    const { enabled, accountId, activePet } = this.facts;
    if (!enabled || accountId === null || this.view.candidate !== null) {
      return;
    }
    const history = readPermissionHistory(this.deps.permission.area);
    const facts = {
      automaticPromptsAllowed: !runIsActive(this.view.run),
      promptOpen: this.view.prompt !== null,
      activePetId: activePet?.id ?? null,
      switchedPetsWhileSignedIn: this.switchedPetsWhileSignedIn,
      tutorialShown: this.tutorialShown,
      windowVisibleAndFocused: this.deps.windowFocused(),
      granted: false,
    };
    if (!dailyPromptDue(history, facts)) {
      return;
    }
    if (await permissionGranted(this.deps.permission)) {
      return;
    }
    const again = readPermissionHistory(this.deps.permission.area);
    if (again.switchPromptShown || this.view.prompt !== null) {
      return;
    }
    updatePermissionHistory({ switchPromptShown: true }, this.deps.permission.area);
    void this.openPrompt('daily');
  }

  // ---- the watched run ----

  private runChanged(run: TutorialSnapshot): void {
    this.set({ run });
    if (run.step === 'completed' && run.target.accountId === this.facts.accountId) {
      this.deps.onRunCompleted();
    }
    this.endForeignRun();
    this.stageCandidate();
  }

  private endForeignRun(): void {
    const run = this.view.run;
    if (run === null) {
      return;
    }
    const context = {
      accountId: this.facts.accountId,
      petId: this.facts.activePet?.id ?? null,
      assistantAvailable: this.facts.assistantAvailable,
    };
    const attempt = `${run.runId}|${run.step}`;
    if (runMustEnd(run, context) && this.interrupting !== attempt) {
      this.interrupting = attempt;
      interruptRun(this.deps.invoke, run).catch(() => {
        this.set({ error: makeUiMessage(PRELUDE_TEXTS.couldNotClose) });
      });
    }
  }
}
