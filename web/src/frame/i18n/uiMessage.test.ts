// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { translationsFor } from './translations';
import { errorMessageOf, makeUiMessage, MessageError, resolveUiMessage } from './uiMessage';

describe('deferred messages', () => {
  const reload = makeUiMessage('ui.viewLoad.reload');

  it('translate with the translations current when shown', () => {
    expect(resolveUiMessage(reload, translationsFor('ja'))).toBe('再読み込み');
    expect(resolveUiMessage(reload, translationsFor('ko'))).toBe('다시 불러오기');
    expect(resolveUiMessage(makeUiMessage('ui.nothing.here'), translationsFor('ja'))).toBe(
      'ui.nothing.here',
    );
  });

  it.each([
    ['plain text', 'as is', 'as is'],
    ['null', null, null],
  ])('%s passes through', (_name, value, expected) => {
    expect(resolveUiMessage(value, translationsFor('ja'))).toBe(expected);
  });

  it('a MessageError carries its message and is translated at creation', () => {
    const error = new MessageError(reload);
    expect(error.message).toBe('Reload');
    expect(errorMessageOf(error, 'fallback')).toBe(reload);
  });

  it.each([
    ['an error with a message', new Error('disk full'), 'disk full'],
    ['an error without one', new Error(''), 'fallback'],
    ['a text', 'refused', 'fallback'],
    ['nothing', undefined, 'fallback'],
  ])('errorMessageOf %s', (_name, error, expected) => {
    expect(errorMessageOf(error, 'fallback')).toBe(expected);
  });
});
