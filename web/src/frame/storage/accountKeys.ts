// The local keys that belong to one account, as exact patterns of the key grammar: a key of
// another account whose uid merely contains this one, or a shared key, never matches.
import { featureKeys as f, frameKeys as k } from './keys';

// Stands for one free segment of a key (a pet id, a qualifier, an operation id); never in a uid.
const ANY = '\u0000';

function templates(uid: string): string[] {
  return [
    k.homepageFirstViewPending(uid),
    k.homepageFirstViewSent(uid),
    k.superpowersDiscoverySeen(uid),
    ...(['tutorial', 'ask', 'reminder', 'filled', 'cooldown'] as const).map((part) =>
      k.aiSuperpowerSurvey(uid, part),
    ),
    k.treatsSkillsSurveyEligibility(uid),
    k.treatsSkillsSurvey(uid, 'filled'),
    k.treatsSkillsSurvey(uid, 'cooldown'),
    k.accountDeletionSurveyShown(uid),
    k.adoptionCatalog(uid, ANY),
    k.adoptionCatalogV2(uid, ANY),
    f.askConversationCache(uid),
    f.askTurnRatings(uid),
    f.askAnalytics(uid, ANY),
    f.skillEntry(uid, ANY),
    f.skillEntryV2(uid, ANY),
    f.skillFirstUseSent(uid, ANY, ANY),
    f.begMigration(uid),
    f.superpowerResources(uid, ANY, ANY),
    f.superpowersAccount(uid),
    f.superpowersActivation(uid, ANY),
    f.superpowersLocalProfiles(uid),
    f.superpowersQualification(uid),
    f.learningCompletion(uid),
  ];
}

function escaped(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

export function accountKeyPatterns(uid: string): RegExp[] {
  return templates(uid).map(
    (template) => new RegExp(`^${template.split(ANY).map(escaped).join('[^]+')}$`),
  );
}
