// Every storage key the interface uses, by owner. Owners read and write their keys through
// their own small functions; the names live here so the grammar stays in one place and the
// account clean-up can be checked against all of them. Keys marked "encoded" carry the
// identifier URI-encoded.

const encoded = encodeURIComponent;

// Local storage unless a key says session.
export const frameKeys = {
  lastUploadedCrashReport: 'desktop:last-uploaded-crash-report',
  diagnosticOutbox: 'desktop:diagnostic-outbox:v1',
  diagnosticVolume: 'analytics:diagnostic-volume-v1',
  playbackNoiseBudget: 'analytics:playback-noise-budget:v1',
  firstPetVisible: 'corvel.analytics.first-pet-visible',
  homepageFirstViewPending: (uid: string) => `zorlan:analytics:homepage-first-view:pending:${uid}`,
  homepageFirstViewSent: (uid: string) => `zorlan:analytics:homepage-first-view:sent:${uid}`,
  companionAliveLastDate: 'companion_alive_daily:last_date',
  companionAliveCount: 'companion_alive_daily:count',
  // Session storage.
  superpowerOnce: (event: string) => `superpower:once:${event}`,
  // Encoded.
  superpowersDiscoverySeen: (uid: string) => `superpowers-discovery-seen:v1:${encoded(uid)}`,
  aiSuperpowerSurvey: (
    uid: string,
    part: 'tutorial' | 'ask' | 'reminder' | 'filled' | 'cooldown',
  ) => `corvelle:ai-superpower-survey:${uid}:${part}:v1`,
  surveyInviteFilled: 'survey_invite:filled',
  surveyInviteCooldownUntil: 'survey_invite:cooldown_until',
  treatsSkillsSurveyEligibility: (uid: string) =>
    `corvelle:treats-skills-survey:${uid}:eligibility:v1`,
  treatsSkillsSurvey: (uid: string, key: 'filled' | 'cooldown') =>
    `corvelle:treats-skills-survey:${uid}:${key}:v1`,
  wellnessSurveyInviteFilled: 'wellness_survey_invite:filled',
  wellnessSurveyInviteCooldownUntil: 'wellness_survey_invite:cooldown_until',
  wellnessSurveyQualified: 'corvelle:wellness-survey-qualified:v1',
  wellnessSurveyQualifiedAt: 'corvelle:wellness-survey-qualified-at:v1',
  accountDeletionSurveyShown: (uid: string) => `account-deletion-survey-shown:${uid}`,
  adoptionCatalog: (uid: string, qualifier: string) => `adoption-catalog:${uid}:v3:${qualifier}`,
  adoptionCatalogV2: (uid: string, qualifier: string) => `adoption-catalog:${uid}:v2:${qualifier}`,
  petWelcome: (petId: string) => `pet-welcome:${petId}`,
} as const;

export const featureKeys = {
  // Session storage.
  moveInPresentation: 'zorlan:pet-window:move-in-presentation:v1',
  inviteAnalytics: (petId: string) => `invite-analytics:${petId}`,
  orchestration: (id: string) => `orch:${id}:v3`,
  orchestrationRelease: (id: string, which: 'lkg' | 'rejected') => `orch-release:${id}:v2:${which}`,
  playbackManifest: (id: string, which: 'lkg' | 'rejected') =>
    `playback-manifest:${id}:v1:${which}`,
  activeResourceConfig: 'corvel.active-resource-config.v1',
  // Session storage.
  askSessionLocator: 'ask:session-locator:v2',
  askSessionLocatorV1: 'ask:session-locator:v1',
  askConversationCache: (uid: string) => `ask:conversation-cache:v1:${uid}`,
  askTurnRatings: (uid: string) => `ask:turn-ratings:v1:${uid}`,
  askAnalyticsPrefix: 'ask:analytics:',
  askAnalytics: (uid: string, operationId: string) => `ask:analytics:${uid}:${operationId}`,
  askQuotaPrefix: 'ask:quota:',
  deviceSocketDeviceId: 'deviceSocket.deviceId',
  deviceSocketGrantedRoots: 'deviceSocket.grantedRoots',
  deviceSocketSeenIds: 'deviceSocket.seenIds',
  reminderTutorialLearned: (petId: string) => `reminder-tutorial-learned:${petId}`,
  doubleShiftPermission: 'corvel:double-shift-permission:v1',
  skillLocalReadiness: (petId: string) => `corvel:skill-local-readiness:v1:${petId}`,
  skillReadyReminders: (petId: string) => `corvel:skill-ready-reminders:${petId}`,
  // Encoded.
  skillTutorialCompletion: (key: string) => `zorlan.skill-tutorial-completion.v1:${encoded(key)}`,
  skillEntry: (uid: string, petId: string) => `zorlan:skill-entry:v3:${uid}:${petId}`,
  skillEntryV2: (uid: string, petId: string) => `zorlan:skill-entry:v2:${uid}:${petId}`,
  skillFirstUseSent: (uid: string, petId: string, skill: string) =>
    `zorlan:analytics:skill-first-use:sent:${uid}:${petId}:${skill}`,
  begMigration: (uid: string) => `zorlan:beg-migration:v1:${uid}`,
  superpowerResources: (uid: string, petId: string, configurationId: string) =>
    `superpower:resources:${uid}:${petId}:${configurationId}`,
  // Encoded.
  superpowersAccount: (uid: string) => `superpowers:account:v1:${encoded(uid)}`,
  superpowersActivation: (uid: string, petId: string) =>
    `superpowers:activation:v1:${uid}:${petId}`,
  // Encoded.
  superpowersLocalProfiles: (uid: string) => `superpowers:local-profiles:v1:${encoded(uid)}`,
  // Encoded.
  superpowersQualification: (uid: string) => `superpowers:qualification:v1:${encoded(uid)}`,
  // Encoded; no longer written, removed when seen.
  learningCompletion: (uid: string) =>
    `personal-assistant:learning-completion:v1:${encoded(uid)}`,
  wellnessConfig: 'wellness:config:v1',
  wellnessFirstAppearance: 'corvelle:wellness-first-appearance:v1',
  wellnessBubbleShown: 'corvelle:wellness-bubble-shown:v1',
  updateAttempt: 'corvel-update-attempt-v1',
} as const;

export const pageDatabases = {
  campaignBanners: { name: 'zorlan-settings-campaign-banner', version: 1, stores: ['banners'] },
  askConversations: {
    name: 'ask-conversation-cache',
    version: 1,
    stores: ['messages', 'conversations'],
  },
  // Keys start with the account uid and a line feed.
  askReports: { name: 'ask-report-cache', version: 1, stores: ['reports'] },
} as const;
