// A bare DevTools connection to one page, for what playwright cannot watch: it stalls once a
// page asks for a window that the application never creates.

import WebSocket from 'ws';

import { within } from './wait.mjs';

export async function connectRawPage(app, url) {
  const port = app.env.QTWEBENGINE_REMOTE_DEBUGGING.split(':')[1];
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const target = targets.find((candidate) => candidate.url === url);
  if (!target) {
    throw new Error(`no page at ${url}`);
  }
  const socket = new WebSocket(target.webSocketDebuggerUrl);
  await within(10000, 'the page socket to open', new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  }));
  let nextId = 0;
  const pending = new Map();
  socket.on('message', (data) => {
    const message = JSON.parse(data);
    pending.get(message.id)?.(message);
    pending.delete(message.id);
  });
  const send = (method, params) =>
    within(10000, method, new Promise((resolve) => {
      const id = ++nextId;
      pending.set(id, resolve);
      socket.send(JSON.stringify({ id, method, params }));
    }));
  return {
    // The expression's value; `userGesture` makes it run as if the user had just clicked.
    evaluate: async (expression, { userGesture = false } = {}) => {
      const answer = await send('Runtime.evaluate', { expression, userGesture, returnByValue: true });
      if (answer.error || answer.result.exceptionDetails) {
        throw new Error(`evaluation failed: ${JSON.stringify(answer.error ?? answer.result.exceptionDetails)}`);
      }
      return answer.result.result.value;
    },
    close: () => socket.close(),
  };
}
