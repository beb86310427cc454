// The end-to-end suite: the built application under a virtual display of its own, driven
// through its DevTools endpoint.

import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { accountDeletion } from './cases/account_deletion.mjs';
import { adoptedCompanion } from './cases/adopted_companion.mjs';
import { askChat } from './cases/ask_chat.mjs';
import { askPanel, askPanelAsUsersRunIt } from './cases/ask_panel.mjs';
import { assistantTutorial } from './cases/assistant_tutorial.mjs';
import { askWindow, askWindowAsUsersRunIt } from './cases/ask_window.mjs';
import { assistantStream } from './cases/assistant_stream.mjs';
import { backendClient } from './cases/backend_client.mjs';
import { crashReports } from './cases/crash_reports.mjs';
import { deviceAccessGranted, deviceAccessNoneGranted } from './cases/device_access.mjs';
import { deviceTools } from './cases/device_tools.mjs';
import { deviceScripts } from './cases/device_scripts.mjs';
import { deviceSocket } from './cases/device_socket.mjs';
import { deviceUploadLocation } from './cases/device_upload_location.mjs';
import { dialogsAndBlankPages } from './cases/dialogs_and_blank_pages.mjs';
import { doubleShiftGlobal, doubleShiftLocal } from './cases/double_shift.mjs';
import { journey } from './cases/journey.mjs';
import { navigation } from './cases/navigation.mjs';
import { moveIn } from './cases/move_in.mjs';
import { onboarding } from './cases/onboarding.mjs';
import { pet } from './cases/pet.mjs';
import { petDragUnderWindowManager, petDragWithoutWindowManager } from './cases/pet_drag.mjs';
import { petClickThrough } from './cases/pet_click_through.mjs';
import { petCreation } from './cases/pet_creation.mjs';
import { petMediaRevision } from './cases/pet_media_revision.mjs';
import { petPage } from './cases/pet_page.mjs';
import { petPageStall } from './cases/pet_page_stall.mjs';
import { petPhotos } from './cases/pet_photos.mjs';
import { petRecovery } from './cases/pet_recovery.mjs';
import { quit } from './cases/quit.mjs';
import { heartbeat } from './cases/heartbeat.mjs';
import { reminderCard } from './cases/reminder_card.mjs';
import { reminderFromAsk } from './cases/reminder_from_ask.mjs';
import { reminders } from './cases/reminders.mjs';
import { reminderSync } from './cases/reminder_sync.mjs';
import { rendererCrash } from './cases/renderer_crash.mjs';
import { reportWindow } from './cases/report_window.mjs';
import { runScriptChecks } from './cases/run_script_checks.mjs';
import { runningInstance } from './cases/running_instance.mjs';
import { settings } from './cases/settings.mjs';
import { signIn } from './cases/sign_in.mjs';
import { singleInstance } from './cases/single_instance.mjs';
import { skillTutorial } from './cases/skill_tutorial.mjs';
import { skillTutorialPage } from './cases/skill_tutorial_page.mjs';
import { tray } from './cases/tray.mjs';
import { wellnessBreak } from './cases/wellness_break.mjs';
import { updates, updatesFromTheNewestRelease } from './cases/updates.mjs';
import { wellnessOverlay } from './cases/wellness_overlay.mjs';
import { wellnessConfig } from './cases/wellness_config.mjs';
import { wellnessInvitation } from './cases/wellness_invitation.mjs';
import { userMeets } from './cases/user_meets.mjs';
import { windowViews } from './cases/window_views.mjs';
import { stopAllNow } from './lib/processes.mjs';
import { runGroups } from './lib/runner.mjs';
import { startXvfb } from './lib/xvfb.mjs';

// Longer than every case's own bound put together; only a hang in the harness itself gets here.
const RUN_TIMEOUT_MS = 35 * 60 * 1000;

export async function main(argv) {
  const binary = argv[0] ?? process.env.ZORLAN_APP;
  if (!binary) {
    console.error('usage: node run.mjs <path of the corvelle binary>');
    return 2;
  }
  const outputDir = resolve(process.env.E2E_OUTPUT_DIR ?? join(tmpdir(), 'zorlan-e2e-output'));
  const logDir = join(outputDir, 'logs');
  mkdirSync(logDir, { recursive: true });
  console.log(`output: ${outputDir}`);

  process.on('exit', stopAllNow);
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => {
      console.log(`interrupted by ${signal}`);
      stopAllNow();
      process.exit(1);
    });
  }
  const watchdog = setTimeout(() => {
    console.log(`the run exceeded ${RUN_TIMEOUT_MS / 1000} s`);
    console.log('0 passed, 1 failed');
    process.exit(1);
  }, RUN_TIMEOUT_MS);
  watchdog.unref();

  let xvfb;
  try {
    xvfb = await startXvfb();
  } catch (error) {
    console.log(`not ok - a virtual display could not be started: ${error.message}`);
    console.log('0 passed, 1 failed');
    return 1;
  }
  let result;
  try {
    const context = { binary: resolve(binary), display: xvfb.display, logDir, outputDir };
    const groups = [
      runningInstance(context),
      windowViews(context),
      navigation(context),
      dialogsAndBlankPages(context),
      backendClient(context),
      signIn(context),
      onboarding(context),
      settings(context),
      deviceAccessNoneGranted(context),
      deviceAccessGranted(context),
      deviceTools(context),
      deviceSocket(context),
      deviceScripts(context),
      deviceUploadLocation(context),
      assistantStream(context),
      singleInstance(context),
      quit(context),
      tray(context),
      heartbeat(context),
      askWindow(context),
      askWindowAsUsersRunIt(context),
      doubleShiftGlobal(context),
      doubleShiftLocal(context),
      reminders(context),
      reminderSync(context),
      reminderCard(context),
      reminderFromAsk(context),
      pet(context),
      petMediaRevision(context),
      // Without a window manager first: one that has run may leave its marks on the display.
      // No window manager: the pet window's place is the application's alone.
      skillTutorial(context),
      skillTutorialPage(context),
      petDragWithoutWindowManager(context),
      petDragUnderWindowManager(context),
      petClickThrough(context),
      petRecovery(context),
      petPageStall(context),
      petPhotos(context),
      petCreation(context),
      moveIn(context),
      adoptedCompanion(context),
      petPage(context),
      accountDeletion(context),
      askPanel(context),
      askPanelAsUsersRunIt(context),
      askChat(context),
      reportWindow(context),
      wellnessOverlay(context),
      wellnessBreak(context),
      wellnessConfig(context),
      wellnessInvitation(context),
      assistantTutorial(context),
      rendererCrash(context),
      crashReports(context),
      ...userMeets(context),
      updates(context),
      updatesFromTheNewestRelease(context),
      journey(context),
      // Last: scripts/run reconfigures the build folder (with the settings it has) and a stop
      // that went wrong would leave the local services' ports taken.
      ...runScriptChecks(context),
    ];
    // E2E_ONLY narrows a run to the groups whose name contains it (or one of its "|"-separated
    // pieces), for working on a few of them.
    const only = process.env.E2E_ONLY?.split('|');
    result = await runGroups(only ? groups.filter((g) => only.some((piece) => g.name.includes(piece))) : groups);
  } finally {
    await xvfb.stop();
  }
  console.log(`application logs: ${logDir}`);
  console.log(`${result.passed} passed, ${result.failed} failed`);
  return result.failed === 0 ? 0 : 1;
}
