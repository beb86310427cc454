import { describe, expect, it } from 'vitest';

import { redactDiagnosticText } from './redactDiagnosticText';

const JWT = 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c';

describe('redactDiagnosticText', () => {
  it.each([
    ['first line only', 'Failed\n at render (x)', 'Failed'],
    [
      'blob and data URLs',
      'bad blob:zorlan://localhost/1234 and data:image/png;base64,AAAA',
      'bad <source> and <source>',
    ],
    ['other addresses', 'GET https://api.example.test/v1/pets?id=3 failed', 'GET <source> failed'],
    ['unix path', 'cannot open /home/someone/.config/x.json now', 'cannot open <path> now'],
    ['relative paths', 'see ./a/b.js and ../c.txt', 'see <path> and <path>'],
    ['drive letter path', 'at C:\\Users\\someone\\a.txt', 'at <path>'],
    ['network share', 'on \\\\server\\share\\f', 'on <path>'],
    ['quoted path with spaces', 'missing "/srv/pets/my file.png" here', 'missing <path> here'],
    ['a lone slash stays', 'a / b and/or c', 'a / b and/or c'],
    ['e-mail', 'user first.last+tag@mail.example.org not found', 'user <email> not found'],
    [
      'bearer keeps its word',
      'header bearer abc.def-123 refused',
      'header bearer <redacted> refused',
    ],
    ['basic', 'Basic dXNlcjpwYXNz', 'Basic <redacted>'],
    ['token assignment', 'refused access_token=abc123&x=1', 'refused <credential>&x=1'],
    [
      'spelling variants',
      'Refresh-Token: r1, APIKEY=k2, idtoken=i3',
      '<credential>, <credential>, <credential>',
    ],
    ['password and secret', 'password: hunter2 secret=s', '<credential> <credential>'],
    ['JSON key', '{"signature":"abc"}', '{"<credential>}'],
    ['web token', `token ${JWT} expired`, 'token <credential> expired'],
    ['trimmed', '   spaced   ', 'spaced'],
  ])('%s', (_name, text, expected) => {
    expect(redactDiagnosticText(text, 240)).toBe(expected);
  });

  it.each([
    ['cut to the limit', 'abcdefghij', 4, 'abcd'],
    ['empty gives null', '   ', 10, null],
    ['empty first line gives null', '\nsecond line', 10, null],
  ])('%s', (_name, text, limit, expected) => {
    expect(redactDiagnosticText(text, limit)).toBe(expected);
  });
});
