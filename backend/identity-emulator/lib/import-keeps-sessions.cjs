'use strict';
// Loaded into the emulator's CLI (node --require) before it starts. The Auth emulator's
// accounts:batchCreate, which its import at start uses, sets every account's `validSince` to
// the moment of the import, so each ID token issued before a restart is refused as expired and
// the identity SDK signs the user out. The identity service's own batchCreate takes the
// `validSince` it is given, and the export carries it (or none): this puts it back after the
// import.
const { join } = require('node:path');

const OPERATIONS = join(__dirname, '..', 'node_modules', 'firebase-tools', 'lib', 'emulator', 'auth', 'operations.js');

const { authOperations } = require(OPERATIONS);
const projects = authOperations?.identitytoolkit?.projects;
// Both names lead to the same operation; each is replaced. Without them the CLI must not start
// at all: accounts imported without their `validSince` would quietly sign their users out.
for (const accounts of [projects?.accounts, projects?.tenants?.accounts]) {
  const batchCreate = accounts?.batchCreate;
  if (typeof batchCreate !== 'function') {
    throw new Error(`${OPERATIONS} has no accounts.batchCreate operation where this version had it`);
  }
  accounts.batchCreate = function batchCreateKeepingValidSince(state, body, ...rest) {
    const answer = batchCreate.call(this, state, body, ...rest);
    return answer instanceof Promise ? answer.then((settled) => restoreValidSince(state, body, settled)) : restoreValidSince(state, body, answer);
  };
}

/**
 * Gives each account created by the request the `validSince` it came with (seconds, as text),
 * or none when it came without one, as accounts that only ever signed in with a provider do.
 * Accounts the answer lists as failed are left alone: they may be other, existing accounts.
 */
function restoreValidSince(state, body, answer) {
  const failed = new Set((answer?.error ?? []).map((error) => error.index));
  (body?.users ?? []).forEach((user, index) => {
    const validSince = user?.validSince;
    if (failed.has(index) || !(validSince === undefined || (typeof validSince === 'string' && /^\d+$/.test(validSince)))) return;
    // An undefined field is removed from the account.
    if (state.getUserByLocalId(user.localId)) state.updateUserByLocalId(user.localId, { validSince });
  });
  return answer;
}
