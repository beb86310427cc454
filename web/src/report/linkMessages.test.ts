import { describe, expect, it } from 'vitest';

import { downloadName, LINK_CHANNEL, MAX_DOWNLOAD_BYTES, readLinkMessage } from './linkMessages';

describe('readLinkMessage', () => {
  it.each([
    ['another channel', { channel: 'corvel-report-locale-v1', kind: 'open', url: 'https://a.test/' }],
    ['no channel', { kind: 'open', url: 'https://a.test/' }],
    ['an array', [LINK_CHANNEL]],
    ['an unknown kind', { channel: LINK_CHANNEL, kind: 'navigate', url: 'https://a.test/' }],
    ['a file address', { channel: LINK_CHANNEL, kind: 'open', url: 'file:///etc/passwd' }],
    ['a user name', { channel: LINK_CHANNEL, kind: 'open', url: 'https://user@a.test/' }],
    ['a password', { channel: LINK_CHANNEL, kind: 'open', url: 'https://u:p@a.test/' }],
    ['no bytes', { channel: LINK_CHANNEL, kind: 'download', name: 'a', bytes: 'abc' }],
    ['20 MiB + 1', { channel: LINK_CHANNEL, kind: 'download', name: 'a', bytes: new ArrayBuffer(MAX_DOWNLOAD_BYTES + 1) }],
    ['an error without text', { channel: LINK_CHANNEL, kind: 'error', message: 3 }],
  ])('drops %s', (_, data) => {
    expect(readLinkMessage(data)).toBeNull();
  });

  it('passes opens normalized, downloads of up to 20 MiB and errors cut to 300 characters', () => {
    expect(readLinkMessage({ channel: LINK_CHANNEL, kind: 'open', url: 'HTTPS://A.test' })).toEqual({
      kind: 'open',
      url: 'https://a.test/',
    });
    expect(readLinkMessage({ channel: LINK_CHANNEL, kind: 'open', url: 'mailto:someone@a.test' })).toEqual({
      kind: 'open',
      url: 'mailto:someone@a.test',
    });
    const download = readLinkMessage({
      channel: LINK_CHANNEL,
      kind: 'download',
      name: 'reports/2024/q1.html',
      bytes: new ArrayBuffer(MAX_DOWNLOAD_BYTES),
    });
    expect(download).toMatchObject({ kind: 'download', name: 'q1.html' });
    expect(readLinkMessage({ channel: LINK_CHANNEL, kind: 'error', message: 'x'.repeat(400) })).toEqual({
      kind: 'error',
      message: 'x'.repeat(300),
    });
  });
});

describe('downloadName', () => {
  it.each([
    ['reports/2024/q1.html', 'q1.html'],
    ['reports\\2024\\q1.html', 'q1.html'],
    ['a\u0000b\u001fc\n.txt', 'abc.txt'],
    ['folder/', 'download'],
    ['', 'download'],
    ['n'.repeat(250), 'n'.repeat(200)],
    ['résumé 報告.html', 'résumé 報告.html'],
  ])('%j → %j', (name, expected) => {
    expect(downloadName(name)).toBe(expected);
  });
});
