import { readJsonFile, writeFileAtomic } from './json-file.mjs';
import { readPetList } from './pet-record.mjs';
import { isUid } from './uid.mjs';
import { ResidentIdReservations } from './adoption/resident-ids.mjs';
import { emptySurvey, readStoredSurvey } from './surveys/treats-skills.mjs';

const FORMAT_VERSION = 1;

/**
 * The service's data: each account's pets and Treats & Skills survey, and when
 * each account's tokens were last revoked. Kept in memory; with a data file every change is written to it
 * before the change is answered.
 */
export class Store {
  /** @type {Map<string, Record<string, unknown>[]>} */
  #pets = new Map();
  /** @type {Map<string, import('./surveys/treats-skills.mjs').TreatsSkillsSurvey>} */
  #treatsSkills = new Map();
  /** @type {Map<string, number>} */
  #revokedAt = new Map();
  /** @type {string | undefined} */
  #file;
  /** Saves run one after another so an older snapshot never lands last. */
  #saving = Promise.resolve();
  /** Resident IDs issued but not yet carried by a pet; not saved. */
  residentIds = new ResidentIdReservations();

  /** @param {string | undefined} file */
  constructor(file) {
    this.#file = file;
  }

  /** @param {string} uid */
  petsOf(uid) {
    return structuredClone(this.#pets.get(uid) ?? []);
  }

  /** @param {string} uid @param {Record<string, unknown>[]} pets */
  async setPets(uid, pets) {
    this.#pets.set(uid, structuredClone(pets));
    await this.#save();
  }

  /** @param {string} uid */
  treatsSkillsSurveyOf(uid) {
    return structuredClone(this.#treatsSkills.get(uid) ?? emptySurvey());
  }

  /** @param {string} uid @param {import('./surveys/treats-skills.mjs').TreatsSkillsSurvey} survey */
  async setTreatsSkillsSurvey(uid, survey) {
    this.#treatsSkills.set(uid, structuredClone(survey));
    await this.#save();
  }

  /** Whether any account's pet carries this resident ID. @param {string} residentId */
  residentIdInUse(residentId) {
    for (const pets of this.#pets.values()) {
      if (pets.some((pet) => pet.residentId === residentId)) return true;
    }
    return false;
  }

  /** @param {string} uid */
  revokedAt(uid) {
    return this.#revokedAt.get(uid);
  }

  /** @param {string} uid @param {number} now */
  async revokeTokens(uid, now) {
    this.#revokedAt.set(uid, now);
    await this.#save();
  }

  /** Removes the account's data and ends every session it has. @param {string} uid @param {number} now */
  async deleteAccount(uid, now) {
    this.#pets.delete(uid);
    this.#treatsSkills.delete(uid);
    this.residentIds.forgetAccount(uid);
    this.#revokedAt.set(uid, now);
    await this.#save();
  }

  async reset() {
    this.#pets.clear();
    this.#treatsSkills.clear();
    this.#revokedAt.clear();
    this.residentIds.clear();
    await this.#save();
  }

  /** Waits for the saves under way. */
  async flush() {
    await this.#saving;
  }

  /** Reads a data file; throws with the reason when its contents are not ours. @param {string} file */
  async load(file) {
    const data = await readJsonFile(file);
    if (data === undefined) return;
    const problem = this.#adopt(data);
    if (problem) throw new Error(`data file ${file} is not usable: ${problem}`);
  }

  /** @param {unknown} data @returns {string | undefined} */
  #adopt(data) {
    if (!isObject(data) || data.version !== FORMAT_VERSION) return `expected an object with "version": ${FORMAT_VERSION}`;
    if (!isObject(data.accounts) || !isObject(data.revokedAt)) return 'expected "accounts" and "revokedAt" objects';
    for (const [uid, account] of Object.entries(data.accounts)) {
      if (!isUid(uid) || !isObject(account)) return `account "${uid}" is malformed`;
      const read = readPetList(account.pets, new Date());
      if ('issues' in read) {
        const [first] = read.issues;
        return `account "${uid}" pets ${first.path.join('.')}: ${first.message}`;
      }
      this.#pets.set(uid, read.pets);
      if (account.treatsSkillsSurvey !== undefined) {
        const survey = readStoredSurvey(account.treatsSkillsSurvey);
        if (typeof survey === 'string') return `account "${uid}" treatsSkillsSurvey: ${survey}`;
        this.#treatsSkills.set(uid, survey);
      }
    }
    for (const [uid, time] of Object.entries(data.revokedAt)) {
      if (!isUid(uid) || !Number.isSafeInteger(time)) return `revocation of "${uid}" is malformed`;
      this.#revokedAt.set(uid, /** @type {number} */ (time));
    }
    return undefined;
  }

  #snapshot() {
    return `${JSON.stringify(
      {
        version: FORMAT_VERSION,
        accounts: Object.fromEntries(
          [...new Set([...this.#pets.keys(), ...this.#treatsSkills.keys()])].map((uid) => {
            const survey = this.#treatsSkills.get(uid);
            return [uid, { pets: this.#pets.get(uid) ?? [], ...(survey !== undefined && { treatsSkillsSurvey: survey }) }];
          }),
        ),
        revokedAt: Object.fromEntries(this.#revokedAt),
      },
      null,
      2,
    )}\n`;
  }

  #save() {
    const file = this.#file;
    if (file === undefined) return Promise.resolve();
    const text = this.#snapshot();
    const saved = this.#saving.then(() => writeFileAtomic(file, text));
    this.#saving = saved.catch(() => {});
    return saved;
  }
}

/**
 * @param {{dataFile?: string}} options
 * @returns {Promise<Store>}
 */
export async function openStore({ dataFile }) {
  const store = new Store(dataFile);
  if (dataFile !== undefined) await store.load(dataFile);
  return store;
}

/** @param {unknown} value @returns {value is Record<string, unknown>} */
function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
