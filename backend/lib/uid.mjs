/** Account uids: the form the native side accepts for per-account files. */
export const UID_PATTERN = '^[A-Za-z0-9_-]{1,128}$';

const uidExpression = new RegExp(UID_PATTERN);

/** @param {unknown} value @returns {value is string} */
export function isUid(value) {
  return typeof value === 'string' && uidExpression.test(value);
}
