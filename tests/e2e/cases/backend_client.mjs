// The interface's back-end client in the real application, against the local back end: the
// page's own fetch crosses from our scheme to the loopback service (content-security policy and
// CORS included), with the client's headers and a bearer token, and conditional fetches work.

import assert from 'node:assert/strict';

import { WINDOW_URLS, launchApp } from '../lib/app.mjs';
import { startBackend } from '../lib/backend.mjs';
import { group } from '../lib/runner.mjs';

const UID = 'e2e-user-1';
const CAPABILITIES =
  'retryable-rejected-references-v1,orchestration-release-v2,superpowers-account-v1,' +
  'active-resource-config-v1,playback-manifest-v1,adoption-skill-coverage-v1,' +
  'personal-assistant-media-v1';
const PET = { serverId: '5b0e8a3e-34a4-4c39-9a8e-0c1d2e3f4a5b', name: 'Mochi', species: 'cat' };

// Two pet-list fetches in the page, the second with the first answer's entity tag, both through
// the client's token wrapper with the session's token source.
async function fetchPetListTwice(page, token) {
  return page.evaluate(async (token) => {
    const { api } = window.__zorlanDevelopment;
    api.setIdentityProvider({
      getIdToken: async () => token,
      getIdTokenForUid: async () => token,
      signOut: async () => {},
      signOutIfUid: async () => {},
    });
    const get = (etag) =>
      api.authorizedFetch(api.sessionTokenSource, async (bearer) =>
        api.apiFetch(
          '/api/pets',
          {
            headers: {
              ...(await api.getClientMetaHeaders()),
              Accept: 'application/json',
              Authorization: `Bearer ${bearer}`,
              ...(etag === null ? {} : { 'If-None-Match': etag }),
            },
          },
          { timeoutMs: api.PET_LIST_REQUEST_TIMEOUT_MS },
        ),
      );
    try {
      const first = await get(null);
      const etag = first.headers.get('ETag');
      const body = await first.json();
      const second = await get(etag);
      return { base: api.apiBaseUrl(), first: first.status, etag, body, second: second.status };
    } finally {
      api.setIdentityProvider(null);
    }
  }, token);
}

export function backendClient(context) {
  return group(
    'the back-end client against the local back end',
    async () => {
      const backend = await startBackend({ logDir: context.logDir });
      let app;
      try {
        app = await launchApp({ ...context, name: 'backend-client' });
      } catch (error) {
        await backend.stop();
        throw error;
      }
      return {
        value: { app, backend },
        release: async () => {
          await app.close();
          await backend.stop();
        },
      };
    },
    [
      [
        'the main page fetches the pet list with the client headers and a token, then gets 304',
        async ({ app, backend }) => {
          await backend.setPets(UID, [PET]);
          const page = await app.page(WINDOW_URLS.main);
          const seen = await fetchPetListTwice(page, await backend.issueToken(UID));

          assert.equal(seen.base, backend.url);
          assert.equal(seen.first, 200);
          assert.match(seen.etag ?? '', /^".+"$/, 'the answer carries an entity tag');
          assert.deepEqual(
            seen.body.pets.map((pet) => [pet.serverId, pet.name, pet.species]),
            [[PET.serverId, PET.name, PET.species]],
          );
          assert.equal(seen.second, 304);

          // The custom headers make the engine ask first; the preflights carry the page's origin.
          const all = await backend.received('/api/pets');
          const preflights = all.filter((request) => request.method === 'OPTIONS');
          assert.ok(preflights.every((request) => request.headers.origin === 'zorlan://localhost'));
          const requests = all.filter((request) => request.method !== 'OPTIONS');
          assert.equal(requests.length, 2, JSON.stringify(requests));
          for (const { method, headers } of requests) {
            assert.equal(method, 'GET');
            assert.equal(headers.origin, 'zorlan://localhost');
            assert.equal(headers.authorization, 'Bearer <redacted>');
            assert.equal(headers['x-client-capabilities'], CAPABILITIES);
            assert.equal(headers['x-app-version'], '3.1.1');
            assert.equal(headers['x-platform'], 'linux');
            assert.equal(headers['x-build-channel'], process.env.E2E_BUILD_CHANNEL || 'dev');
            assert.match(headers['x-build-id'], /^[0-9a-f]{12}-\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
            assert.equal(headers.accept, 'application/json');
          }
          assert.equal(requests[0].headers['if-none-match'], undefined);
          assert.equal(requests[1].headers['if-none-match'], seen.etag);
        },
      ],
    ],
  );
}
