// The assistant's turn stream in the real application: signed in from the settings sheet, the
// main window's socket goes online and relays the Ask window's subscriptions to the local back
// end's stand-in assistant; a turn submitted from the Ask page through the assistant client
// streams to its final answer, survives the socket being dropped mid-turn without repeating or
// losing text, and steps down to what the back end offers.

import assert from 'node:assert/strict';
import { join } from 'node:path';

import { WINDOW_URLS } from '../lib/app.mjs';
import { launchWithLocalServices } from '../lib/local_services.mjs';
import { click } from '../lib/page_elements.mjs';
import { group } from '../lib/runner.mjs';
import { seedLocalPet } from '../lib/settings.mjs';
import { signInWithGoogle } from '../lib/stand_in_sign_in.mjs';
import { poll } from '../lib/wait.mjs';

const WAIT_MS = 30000;
const STREAM_CAPABILITIES = [
  'assistant-turn-stream-v1',
  'assistant-turn-preview-v1',
  'assistant-turn-timeline-v1',
  'assistant-turn-tools-v1',
];

function onlineDevice(relay, previous = null) {
  return poll(WAIT_MS, 'the main window to say hello to the relay', async () => {
    const devices = (await relay.devices()).filter(
      (device) => device.hello !== null && device.connectionId !== previous,
    );
    return devices.at(-1);
  });
}

// On the Ask page: the assistant client and its loop, and a submit that sends a message as a
// new turn, kept on the window for the steps below.
function askHelpers(ask) {
  return ask.evaluate(async () => {
    if (window.__e2eAsk !== undefined) return;
    const access = await window.__zorlanDevelopment.assistant();
    const client = access.createClient();
    const submit = (text) => {
      const timeZone = Intl.DateTimeFormat().resolvedOptions().timeZone;
      return client.submitTurn({
        operationId: crypto.randomUUID(),
        conversationId: null,
        message: text,
        timeZone,
        clientContext: { timeZone, location: { status: 'not_requested' } },
      });
    };
    window.__e2eAsk = { client, submit, AskTurnLoop: access.AskTurnLoop };
  });
}

// On the Ask page: submits `message` through the assistant client and streams its turn once.
async function streamOnce(ask, message) {
  await askHelpers(ask);
  return ask.evaluate(async (text) => {
    const { client, submit } = window.__e2eAsk;
    const turn = await submit(text);
    const events = [];
    const result = await client.streamTurn({ turnId: turn.id, after: '0-0', onEvent: (event) => events.push(event) });
    const last = events.at(-1);
    return {
      result,
      types: events.map((event) => event.type),
      text: events.filter((event) => event.type === 'turn.delta').map((event) => event.payload.text).join(''),
      final: last?.type === 'turn.final' ? last.payload.event.content : null,
    };
  }, message);
}

export function assistantStream(context) {
  return group(
    'assistant stream: the Ask page, the main window relay and the stand-in assistant',
    async () => {
      const services = await launchWithLocalServices(context, 'assistant-stream', {
        beforeStart: (env) => seedLocalPet(env),
      });
      return { value: { ...services, relay: services.backend.deviceRelay, assistant: services.backend.assistant }, release: services.stop };
    },
    [
      [
        'signed in, the main window relays a turn from the Ask page to its final answer',
        async ({ app, browser, relay, assistant }) => {
          const main = await app.page(WINDOW_URLS.main);
          await click(main, 'button', /^General settings$/);
          await signInWithGoogle(main, browser, '.settings-account');
          await onlineDevice(relay);
          const ask = await app.page(WINDOW_URLS.ask);
          const turn = await poll(WAIT_MS, 'the Ask page to stream a turn', () =>
            streamOnce(ask, 'Plan a picnic for Saturday').catch((error) => {
              // The Ask window's session may still be catching up with the sign-in.
              if (/sign|token|auth/i.test(String(error))) return undefined;
              throw error;
            }),
          );
          assert.deepEqual(turn.result.terminal, true);
          assert.match(turn.result.cursor, /^1-\d+$/);
          assert.equal(turn.types[0], 'turn.queued');
          assert.equal(turn.types.at(-1), 'turn.final');
          assert.ok(turn.types.includes('turn.preview'), turn.types.join());
          assert.equal(turn.text, turn.final);
          assert.match(turn.final, /## About your message/);
          assert.match(turn.final, /- Plan a picnic for Saturday/);
          const received = await assistant.received();
          assert.equal(received.find((frame) => frame.data.type.startsWith('subscribe')).data.type, 'subscribe.tools');
          const shot = join(context.outputDir, 'assistant-stream-signed-in.png');
          await main.screenshot({ path: shot });
          console.log(`    screenshot: ${shot}`);
        },
      ],
      [
        'the socket dropped mid-turn: the loop resumes from its cursor, nothing repeated or missing',
        async ({ app, relay, assistant }) => {
          const device = await onlineDevice(relay);
          const ask = await app.page(WINDOW_URLS.ask);
          await askHelpers(ask);
          await assistant.hold(true);
          const turnId = await ask.evaluate(async () => {
            const { client, submit, AskTurnLoop } = window.__e2eAsk;
            const turn = await submit('Write me a packing list for a rainy weekend by the sea');
            const state = { events: [], cursors: [], reconnects: 0, ended: null, done: false };
            window.__e2eAssistantLoop = state;
            const loop = new AskTurnLoop();
            loop
              .start({
                turnId: turn.id,
                client,
                isCurrent: () => true,
                steps: {
                  display: (event) => state.events.push(event),
                  saveCursor: (cursor) => state.cursors.push(cursor),
                  reconnecting: () => (state.reconnects += 1),
                  dropPreview: () => {},
                  ended: (ended) => (state.ended = ended.status),
                },
              })
              .then(() => (state.done = true));
            return turn.id;
          });
          await assistant.hold(false);
          await assistant.release(turnId, { count: 10 });
          const loopState = () => ask.evaluate(() => window.__e2eAssistantLoop);
          await poll(WAIT_MS, 'a few deltas before the drop', async () => {
            const state = await loopState();
            return state.events.filter((event) => event.type === 'turn.delta').length >= 3 ? state : undefined;
          });
          const dropped = await assistant.dropSockets(device.uid);
          assert.ok(dropped.length >= 1);
          await assistant.release(turnId, { all: true });
          const state = await poll(WAIT_MS, 'the loop to reach the final answer', async () => {
            const current = await loopState();
            return current.done ? current : undefined;
          });
          assert.ok(state.reconnects >= 1, 'the loop saw the interruption');
          const sequences = state.events.map((event) => event.sequence);
          assert.deepEqual(sequences, [...new Set(sequences)].sort((a, b) => a - b), 'no event twice');
          const text = state.events.filter((event) => event.type === 'turn.delta').map((event) => event.payload.text).join('');
          const final = state.events.at(-1);
          assert.equal(final.type, 'turn.final');
          assert.equal(text, final.payload.event.content);
          const subscribes = (await assistant.received()).filter(
            (frame) => frame.data.type.startsWith('subscribe') && frame.data.turnId === turnId,
          );
          assert.ok(subscribes.length >= 2, 'subscribed again after the drop');
          assert.match(subscribes.at(-1).data.after, /^1-[1-9]\d*$/);
        },
      ],
      [
        'with the tools capability withdrawn the back end receives "subscribe.timeline"',
        async ({ app, relay, assistant }) => {
          const device = await onlineDevice(relay);
          await assistant.settings({ capabilities: STREAM_CAPABILITIES.slice(0, 3) });
          try {
            await assistant.dropSockets(device.uid);
            await onlineDevice(relay, device.connectionId);
            const ask = await app.page(WINDOW_URLS.ask);
            const turn = await poll(WAIT_MS, 'a turn over the new connection', () =>
              streamOnce(ask, 'Name three rivers').catch(() => undefined),
            );
            assert.equal(turn.types.at(-1), 'turn.final');
            const received = await assistant.received();
            const last = received.filter((frame) => frame.data.type.startsWith('subscribe')).at(-1);
            assert.equal(last.data.type, 'subscribe.timeline');
          } finally {
            await assistant.settings({ capabilities: STREAM_CAPABILITIES });
          }
        },
      ],
    ],
  );
}
