import { describe, expect, it } from 'vitest';

import { classifyUpdateError } from './classifyUpdateError';

describe('classifyUpdateError', () => {
  // The native updater's own texts, and the forms the rules must tell apart.
  it.each<[string, unknown, string, number | null]>([
    ['signature', 'Signature verification failed', 'signature_invalid', null],
    ['not newer', 'Invalid update bundle: version 3.1.0 is not newer than 3.1.1', 'invalid_package', null],
    ['not installed', 'Updater requires an installed app bundle', 'invalid_package', null],
    ['503', 'Download request failed with status: 503 Service Unavailable', 'http_error', 503],
    ['404', 'Download request failed with status: 404 Not Found', 'http_error', 404],
    ['cross device', 'Invalid cross-device link', 'cross_device', null],
    ['disk', 'No space left on device', 'disk_full', null],
    ['permission', 'Permission denied', 'permission_denied', null],
    ['timeout', 'Operation timed out', 'timeout', null],
    ['network', 'Network request failed', 'network', null],
    ['sending', 'error sending request', 'network', null],
    ['sending with url', 'error sending request for url (https://updates.example/feed.json)', 'network', null],
    ['rollback', 'Update rollback failed; original app backup retained', 'rollback_failed', null],
    ['size limit', 'Updater payload exceeds the size limit', 'unknown', null],
    ['bad feed', 'Invalid update feed: missing field `version`', 'unknown', null],
    ['case', 'PERMISSION DENIED while writing', 'permission_denied', null],
    ['an Error object', new Error('EACCES: open'), 'permission_denied', null],
    ['not text', { message: 'timeout' }, 'unknown', null],
    ['timeout only in a path', 'failed to open /home/user/timeout/app.bin', 'unknown', null],
    ['timeout only in a url', 'bad answer from https://host/timeout?x=1', 'unknown', null],
    ['timeout in a drive path', "can't read C:\\timeout\\x", 'unknown', null],
    ['the first rule wins', 'Update rollback failed: Permission denied', 'rollback_failed', null],
  ])('%s', (_, error, code, status) => {
    const classified = classifyUpdateError(error);
    expect(classified.code).toBe(code);
    expect(classified.statusCode).toBe(status);
  });

  it('gives the fixed detail texts, never the message itself', () => {
    expect(classifyUpdateError('Download request failed with status: 503 Service Unavailable')).toEqual({
      code: 'http_error',
      detail: 'Download request failed with status: 503',
      statusCode: 503,
    });
    expect(classifyUpdateError('/secret/path: Permission denied').detail).toBe('Permission denied');
    expect(classifyUpdateError('whatever').detail).toBe('Unclassified updater error');
  });
});
