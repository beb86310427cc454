// A completed skill, sent by the pet window to the main window for the survey's reporter:
// {accountUid, intentId, petId, skillId}.
export const SKILL_USED_EVENT = 'skills://interaction-completed';
