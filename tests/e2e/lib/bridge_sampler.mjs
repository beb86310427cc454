// How long a page's bridge keeps a cheap command waiting: the page calls the command every few
// milliseconds, one call at a time, and times each answer on its own clock, so nothing of the
// DevTools connection is in the figures.

// Starts sampling `command` from `page` every `intervalMs` after each answer.
export async function startBridgeSampler(page, command = 'get_settings', intervalMs = 10) {
  await page.evaluate(
    ({ command, intervalMs }) => {
      const sampler = { stop: false, samples: [], refused: 0, done: null };
      window.__e2eBridgeSampler = sampler;
      sampler.done = (async () => {
        const bridge = await window.__zorlanBridge;
        for (let n = 0; !sampler.stop; n += 1) {
          const callId = `e2e-sampler-${n}`;
          const startedAt = performance.now();
          const ok = await new Promise((resolve) => {
            function onAnswer(id, answeredOk) {
              if (id === callId) {
                bridge.answered.disconnect(onAnswer);
                resolve(answeredOk);
              }
            }
            bridge.answered.connect(onAnswer);
            bridge.invoke(callId, command, '{}');
          });
          sampler.samples.push({ at: performance.timeOrigin + startedAt, ms: performance.now() - startedAt });
          if (!ok) {
            sampler.refused += 1;
          }
          await new Promise((resolve) => setTimeout(resolve, intervalMs));
        }
      })();
    },
    { command, intervalMs },
  );
}

// Stops the sampler and answers its samples: [{ at: epoch ms the call started, ms: its wait }],
// and how many calls were refused.
export async function stopBridgeSampler(page) {
  return page.evaluate(async () => {
    const sampler = window.__e2eBridgeSampler;
    sampler.stop = true;
    await sampler.done;
    return { samples: sampler.samples, refused: sampler.refused };
  });
}

// The longest wait among the samples that were waiting at some time between `from` and `to`
// (epoch ms), and how many there were.
export function longestWait(samples, from = -Infinity, to = Infinity) {
  const within = samples.filter((s) => s.at <= to && s.at + s.ms >= from);
  return {
    count: within.length,
    longestMs: within.reduce((longest, s) => Math.max(longest, s.ms), 0),
  };
}
