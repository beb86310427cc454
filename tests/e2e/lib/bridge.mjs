// Talking to a page's native bridge the way the interface does: invoke() with a call id, the
// answer through the answered signal, events through eventDelivered.

import assert from 'node:assert/strict';

import { within } from './wait.mjs';

const EVENT_MARK = '__e2e_event__ ';

// The answer's value; a refusal fails the case.
export async function invokeOk(page, name, args) {
  const answer = await invoke(page, name, args);
  assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

// Resolves to { ok, value }: the answer's JSON parsed, or the error value when refused.
export async function invoke(page, name, args = {}, timeoutMs = 10000) {
  const answer = await within(
    timeoutMs + 2000,
    `an answer to ${name}`,
    page.evaluate(
      async ({ name, argsJson, timeoutMs }) => {
        const bridge = await window.__zorlanBridge;
        const callId = `e2e-${Date.now()}-${Math.random().toString(36).slice(2)}`;
        return new Promise((resolve) => {
          const timer = setTimeout(() => {
            bridge.answered.disconnect(onAnswer);
            resolve({ timedOut: true });
          }, timeoutMs);
          function onAnswer(id, ok, json) {
            if (id !== callId) {
              return;
            }
            clearTimeout(timer);
            bridge.answered.disconnect(onAnswer);
            resolve({ ok, json });
          }
          bridge.answered.connect(onAnswer);
          bridge.invoke(callId, name, argsJson);
        });
      },
      { name, argsJson: JSON.stringify(args), timeoutMs },
    ),
  );
  if (answer.timedOut) {
    throw new Error(`no answer to ${name} within ${timeoutMs} ms`);
  }
  return { ok: answer.ok, value: JSON.parse(answer.json) };
}

export async function windowLabel(page) {
  return page.evaluate(async () => {
    const bridge = await window.__zorlanBridge;
    return new Promise((resolve) => bridge.label(resolve));
  });
}

// Records every event delivered to the page. The page reports them on its console, so events
// already delivered are kept here even after the application has gone.
export async function captureEvents(page) {
  const events = [];
  const waiters = [];
  page.on('console', (message) => {
    const text = message.text();
    if (!text.startsWith(EVENT_MARK)) {
      return;
    }
    const event = JSON.parse(text.slice(EVENT_MARK.length));
    events.push(event);
    for (const waiter of waiters.splice(0)) {
      waiter();
    }
  });
  await page.evaluate(async (mark) => {
    const bridge = await window.__zorlanBridge;
    bridge.eventDelivered.connect((name, payloadJson, source) => {
      console.log(mark + JSON.stringify({ name, payloadJson, source }));
    });
  }, EVENT_MARK);

  return {
    events,
    named: (name) => events.filter((event) => event.name === name),
    // Waits until an event of this name has arrived.
    waitFor: (name, timeoutMs) =>
      within(
        timeoutMs,
        `event ${name}`,
        (async () => {
          while (!events.some((event) => event.name === name)) {
            await new Promise((resolve) => waiters.push(resolve));
          }
        })(),
      ),
  };
}
