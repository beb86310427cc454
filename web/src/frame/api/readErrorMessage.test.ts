import { describe, expect, it } from 'vitest';

import { readErrorMessage } from './readErrorMessage';

describe('readErrorMessage', () => {
  it.each([
    ['{"error":"nope"}', 'nope'],
    ['{"error":{"message":"Pet not found","code":"not_found","issues":[]}}', 'Pet not found'],
    ['{"message":"x"}', 'x'],
    ['{"error":{"message":"inner"},"message":"outer"}', 'inner'],
    ['{"error":{"code":"bad_request"},"message":"outer"}', 'outer'],
    ['{"error":{"message":42},"message":"outer"}', 'outer'],
    ['{"error":{}}', 'fallback'],
    ['{"error":null}', 'fallback'],
    ['{"message":["x"]}', 'fallback'],
    ['[{"error":"in a list"}]', 'fallback'],
    ['null', 'fallback'],
    ['"just text"', 'fallback'],
    ['', 'fallback'],
    ['<html>Bad Gateway</html>', 'fallback'],
  ])('%s reads as %j', async (body, expected) => {
    const response = new Response(body, { status: 400 });
    await expect(readErrorMessage(response, 'fallback')).resolves.toBe(expected);
  });

  it('leaves the body for the caller', async () => {
    const response = new Response('{"error":"nope"}', { status: 409 });
    await readErrorMessage(response, 'fallback');
    await expect(response.text()).resolves.toBe('{"error":"nope"}');
  });
});
