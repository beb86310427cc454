import Fastify from 'fastify';
import { registerCors } from './cors.mjs';
import { installErrorHandlers } from './errors.mjs';
import { requireAccount } from './auth/require-account.mjs';
import { RequestLog } from './request-log.mjs';
import { Overrides } from './overrides.mjs';
import { addOverrides, addRecording } from './control-hooks.mjs';
import { petRoutes } from './routes/pets.mjs';
import { accountRoutes } from './routes/account.mjs';
import { adoptionRoutes } from './routes/adoption.mjs';
import { petMediaRoutes } from './routes/pet-media.mjs';
import { surveyRoutes } from './routes/surveys.mjs';
import { CONTROL_PREFIX, controlApiRoutes } from './routes/control-api.mjs';
import { diagnosticsRoutes } from './routes/diagnostics.mjs';
import { DiagnosticsIntake } from './diagnostics-intake.mjs';
import { standInRoutes } from './stand-in/index.mjs';
import { settingsExtrasRoutes } from './routes/settings-extras.mjs';
import { mediaRoutes } from './routes/media.mjs';
import { RepublishedMedia } from './republished-media.mjs';
import { SettingsExtras } from './settings-extras.mjs';
import { petGenerationRoutes } from './routes/pet-generation.mjs';
import { GenerationJobs } from './pet-generation/generation-jobs.mjs';
import { PhotoStorage } from './pet-generation/photo-storage.mjs';
import { updateControlRoutes, updateRoutes } from './routes/updates.mjs';
import { UpdateReleases } from './update-releases.mjs';
import { DeviceRelay } from './device-relay/relay.mjs';
import { deviceRelayRoutes } from './routes/device-relay.mjs';
import { FileStore, fileStoreControlRoutes, fileStoreRoutes } from './routes/file-store.mjs';
import { geocoderRoutes } from './routes/geocoder.mjs';
import { createAssistant } from './assistant/index.mjs';
import { assistantRoutes } from './routes/assistant.mjs';
import { assistantControlRoutes } from './routes/assistant-control.mjs';
import { wellnessConfigRoutes } from './routes/wellness-config.mjs';
import { WellnessConfigSource } from './wellness/config-source.mjs';
import { reminderControlRoutes, reminderRoutes } from './routes/reminders.mjs';
import { ReminderBook } from './reminders/reminder-book.mjs';

/**
 * @typedef {object} AppOptions
 * @property {import('./store.mjs').Store} store
 * @property {string} secret signing secret of the test tokens
 * @property {boolean} testMode whether the test control API and request log exist
 * @property {import('./auth/emulator-settings.mjs').EmulatorSettings} [authEmulator] whose ID tokens are accepted
 * @property {() => number} [now]
 * @property {string} [connectorHost] the host of the Gmail connector's connect links
 * @property {string} [releasesDir] the folder of update releases the feed can offer
 * @property {number} [assistantPaceMs] the stand-in assistant's time between two turn events
 * @property {import('node:crypto').KeyObject} [relayProofKey] signs the device relay's hello answers
 */

/** @param {AppOptions} options */
export async function buildApp({
  store, secret, testMode, authEmulator, now = Date.now, connectorHost = 'connect.connector.corvelle.app',
  releasesDir, assistantPaceMs, relayProofKey,
}) {
  const app = Fastify({
    // Request logging would write bearer tokens; failures are logged by the error handler.
    logger: false,
    ajv: { customOptions: { coerceTypes: false, removeAdditional: false, useDefaults: false } },
  });
  installErrorHandlers(app);
  app.decorateRequest('accountUid', null);

  const requestLog = new RequestLog();
  const overrides = new Overrides();
  const intake = new DiagnosticsIntake();
  const extras = new SettingsExtras();
  const republished = new RepublishedMedia();
  const releases = new UpdateReleases(releasesDir);
  const wellnessConfig = new WellnessConfigSource();
  const reminders = new ReminderBook(now);
  const generation = { jobs: new GenerationJobs(now), photos: new PhotoStorage() };
  if (testMode) addRecording(app, requestLog);
  await registerCors(app);
  if (testMode) addOverrides(app, overrides);

  // With the emulator, our own test tokens stay valid in test mode only.
  const tokenSources = {
    secret: authEmulator === undefined || testMode ? secret : undefined,
    emulatorProject: authEmulator?.projectId,
  };
  const checkToken = requireAccount({ ...tokenSources, store, now });
  const relay = new DeviceRelay({ ...tokenSources, store, now, proofKey: relayProofKey });
  await deviceRelayRoutes(app, { relay });
  const assistant = createAssistant({ now, paceMs: assistantPaceMs, relay, reminders });
  assistantRoutes(app, { ...assistant, requireAccount: checkToken });
  petRoutes(app, { store, requireAccount: checkToken, now });
  accountRoutes(app, { store, requireAccount: checkToken, now });
  adoptionRoutes(app, { store, requireAccount: checkToken, now });
  petMediaRoutes(app);
  surveyRoutes(app, { store, requireAccount: checkToken, now });
  diagnosticsRoutes(app, { intake });
  settingsExtrasRoutes(app, { extras, requireAccount: checkToken, connectorHost });
  mediaRoutes(app, { republished });
  petGenerationRoutes(app, { store, requireAccount: checkToken, ...generation });
  updateRoutes(app, { releases });
  wellnessConfigRoutes(app, { source: wellnessConfig });
  reminderRoutes(app, { book: reminders, requireAccount: checkToken });
  // The cloud file store of the assistant's uploads and the geocoder, standing in for the
  // public services.
  const fileStore = new FileStore();
  fileStoreRoutes(app, { store: fileStore, tokens: tokenSources, accounts: store, now });
  geocoderRoutes(app, { prefix: '/stand-in/geocoder' });
  if (testMode) {
    fileStoreControlRoutes(app, { store: fileStore, prefix: CONTROL_PREFIX });
    controlApiRoutes(app, { store, overrides, requestLog, intake, extras, generation, republished, releases, relay, assistant, wellnessConfig, reminders, secret, now });
    updateControlRoutes(app, { releases, prefix: CONTROL_PREFIX });
    assistantControlRoutes(app, { ...assistant, relay, prefix: CONTROL_PREFIX });
    reminderControlRoutes(app, { book: reminders, prefix: CONTROL_PREFIX });
  }
  if (authEmulator !== undefined || testMode) await standInRoutes(app, { now });
  return app;
}
