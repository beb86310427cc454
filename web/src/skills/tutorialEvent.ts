// The skill tutorial event as both windows accept it: the payload of "skills://tutorial", the
// answer of `present_skill_tutorial`, and (with "presentedAtMs") "skills://tutorial-presented".
// Anything that breaks a rule makes the whole event absent, a member the record does not name
// included.
import { isNativeSkillId, type NativeSkillId } from './skillIds';

export const SKILL_TUTORIAL_EVENT = 'skills://tutorial';
export const SKILL_TUTORIAL_PRESENTED_EVENT = 'skills://tutorial-presented';
export const SKILL_TUTORIAL_VERSION = '1.5.0';

export interface SkillTutorialEvent {
  readonly cancelledTimedAwayRequestId?: string | null;
  readonly correlationId: string;
  readonly mainWindow: unknown;
  readonly petId: string;
  readonly petWindowVisible: true;
  readonly sameMonitor: boolean;
  readonly showHint?: boolean;
  readonly skillId: NativeSkillId;
  readonly targetMonitor: unknown;
  readonly tutorialVersion: typeof SKILL_TUTORIAL_VERSION;
}

export interface SkillTutorialPresented extends SkillTutorialEvent {
  readonly presentedAtMs: number;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

type Fields = Record<string, unknown>;

function isObject(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Only the named members, each present unless `optional` names it; a member set to undefined
// counts as absent.
function hasOnlyMembers(
  value: Fields,
  members: readonly string[],
  optional: readonly string[] = [],
): boolean {
  const present = Object.keys(value).filter((key) => value[key] !== undefined);
  return (
    present.every((key) => members.includes(key)) &&
    members.every((key) => optional.includes(key) || present.includes(key))
  );
}

const EVENT_MEMBERS = [
  'cancelledTimedAwayRequestId',
  'correlationId',
  'mainWindow',
  'petId',
  'petWindowVisible',
  'sameMonitor',
  'showHint',
  'skillId',
  'targetMonitor',
  'tutorialVersion',
] as const;

function isShortText(value: unknown): value is string {
  if (typeof value !== 'string') {
    return false;
  }
  const length = value.trim().length;
  return length >= 1 && length <= 128;
}

function isPoint(value: unknown): boolean {
  return (
    isObject(value) &&
    hasOnlyMembers(value, ['x', 'y']) &&
    Number.isInteger(value.x) &&
    Number.isInteger(value.y)
  );
}

function isSize(value: unknown): boolean {
  const positive = (n: unknown) => Number.isInteger(n) && (n as number) > 0;
  return (
    isObject(value) &&
    hasOnlyMembers(value, ['width', 'height']) &&
    positive(value.width) &&
    positive(value.height)
  );
}

function isMainWindow(value: unknown): boolean {
  return (
    isObject(value) &&
    hasOnlyMembers(value, ['focused', 'moved', 'position', 'size']) &&
    typeof value.focused === 'boolean' &&
    typeof value.moved === 'boolean' &&
    isPoint(value.position) &&
    isSize(value.size)
  );
}

function isMonitor(value: unknown): boolean {
  return (
    isObject(value) &&
    hasOnlyMembers(value, ['position', 'scaleFactor', 'size']) &&
    isPoint(value.position) &&
    isSize(value.size) &&
    typeof value.scaleFactor === 'number' &&
    Number.isFinite(value.scaleFactor) &&
    value.scaleFactor > 0
  );
}

function readEvent(value: unknown, extra: readonly string[]): SkillTutorialEvent | null {
  if (!isObject(value) || !hasOnlyMembers(value, [...EVENT_MEMBERS, ...extra], ['showHint'])) {
    return null;
  }
  const cancelled = value.cancelledTimedAwayRequestId;
  const valid =
    (cancelled === null || (typeof cancelled === 'string' && UUID.test(cancelled))) &&
    isShortText(value.correlationId) &&
    isMainWindow(value.mainWindow) &&
    isShortText(value.petId) &&
    value.petWindowVisible === true &&
    typeof value.sameMonitor === 'boolean' &&
    (value.showHint === undefined || typeof value.showHint === 'boolean') &&
    isNativeSkillId(value.skillId) &&
    isMonitor(value.targetMonitor) &&
    value.tutorialVersion === SKILL_TUTORIAL_VERSION;
  return valid ? (value as unknown as SkillTutorialEvent) : null;
}

export function readSkillTutorialEvent(value: unknown): SkillTutorialEvent | null {
  return readEvent(value, []);
}

export function readSkillTutorialPresented(value: unknown): SkillTutorialPresented | null {
  const event = readEvent(value, ['presentedAtMs']);
  if (event === null || !isObject(value)) {
    return null;
  }
  const at = value.presentedAtMs;
  return Number.isInteger(at) && (at as number) >= 0 ? (value as unknown as SkillTutorialPresented) : null;
}
