/**
 * The stand-in assistant's replies: a message picks a script by its leading word, and the same
 * message always gives the same steps. A step is a turn event to emit ("event"), a pause for the
 * user's answer ("await"), or the turn's end.
 *
 * @typedef {{type: string, payload?: Record<string, unknown>}} EventStep
 * @typedef {{kind: 'event', event: EventStep} | {kind: 'preview', segments: {kind: 'progress' | 'answer', text: string}[], tools: {name: string, status: string}[]}
 *   | {kind: 'delta', text: string} | {kind: 'final', content: string} | {kind: 'direct', content: string}
 *   | {kind: 'fail', code: string} | {kind: 'await-search'} | {kind: 'await-location'}
 *   | {kind: 'proposal', content: string, action: Record<string, unknown>}} Step
 * @typedef {{displayName: string, mediaType: string, text: string}} FileContent
 * @typedef {{steps: Step[], paceMs?: number, admission?: {status: number, error: string}, files?: FileContent[]}} Script
 *
 * A final answer's content may name "{file:N}", replaced by the download path of the script's
 * Nth file once it is stored.
 */

/** The leading words and what they do; "/help" answers this list. */
export const SCRIPT_HELP = Object.freeze([
  ['/help', 'this list'],
  ['/search', 'asks to search, then answers from the search when approved'],
  ['/location', 'asks for the location and repeats what it received'],
  ['/fail CODE', 'fails the turn with CODE (internal_error by default)'],
  ['/slow', 'a long answer, one piece every 500 ms'],
  ['/markdown', 'every construct the chat renders, with inert hostile markup'],
  ['/report', 'an answer linking an HTML report'],
  ['/large-report', 'an answer linking an HTML report of 15 MiB'],
  ['/file', 'an answer linking a small text file'],
  ['/image URL', 'an answer showing the picture at URL'],
  ['/remind', 'proposes a reminder ("/remind in 5 minutes stretch"; 30 minutes by default) that a confirm creates'],
  ['/limit', 'refuses the message: daily limit reached'],
  ['/usage', 'refuses the message: usage exhausted'],
]);

export const TURN_FAILURE_CODES = Object.freeze([
  'agent_weekly_limit_exceeded', 'agent_metering_unavailable', 'assistant_unavailable',
  'conversation_not_active', 'delivery_payload_expired', 'session_unavailable',
  'message_delivery_failed', 'responder_unavailable', 'context_rehydration_failed',
  'context_capacity_exceeded', 'context_compaction_failed', 'run_reconciliation_required',
  'data_recipient_acknowledgment_required', 'personal_assistant_not_learned',
  'superpowers_unavailable', 'gemini_grounding_release_expired', 'gemini_grounding_release_mismatch',
  'turn_cancelled', 'internal_error',
]);

const SLOW_PACE_MS = 500;

/** Splits a text into deltas of a few words each, keeping every character. @param {string} text */
export function deltasOf(text, wordsPerDelta = 4) {
  const words = text.match(/\S+\s*|\s+/g) ?? [];
  const pieces = [];
  for (let index = 0; index < words.length; index += wordsPerDelta) {
    pieces.push(words.slice(index, index + wordsPerDelta).join(''));
  }
  return pieces;
}

/** @param {string} text @returns {Step[]} */
function answerSteps(text, { previews = true, tool = false } = {}) {
  /** @type {Step[]} */
  const steps = [];
  const tools = tool ? [{ name: 'search', status: 'preparing' }] : [];
  if (previews) steps.push({ kind: 'preview', segments: [{ kind: 'progress', text: 'Reading your message' }], tools });
  if (tool) {
    steps.push({ kind: 'preview', segments: [{ kind: 'progress', text: 'Looking things up' }], tools: [{ name: 'search', status: 'running' }] });
    steps.push({ kind: 'preview', segments: [{ kind: 'progress', text: 'Looking things up' }], tools: [{ name: 'search', status: 'succeeded' }] });
  }
  let written = '';
  for (const delta of deltasOf(text)) {
    written += delta;
    steps.push({ kind: 'delta', text: delta });
    if (previews) {
      steps.push({
        kind: 'preview',
        segments: [{ kind: 'progress', text: 'Writing the answer' }, { kind: 'answer', text: written }],
        tools: tool ? [{ name: 'search', status: 'succeeded' }] : [],
      });
    }
  }
  steps.push({ kind: 'final', content: text });
  return steps;
}

/** The default answer: it quotes the message in a heading, a list and a code block. @param {string} message */
export function defaultAnswer(message) {
  const quoted = message.trim().replace(/\s+/g, ' ');
  return `## About your message\n\nYou wrote:\n\n- ${quoted}\n- ${quoted.length} characters\n\n\`\`\`text\n${quoted}\n\`\`\`\n`;
}

export const MARKDOWN_SAMPLE = [
  '# Heading one', '## Heading two', '### Heading three', '',
  'Plain text with **bold**, *italic*, ~~struck~~ and `inline code`.', '',
  '> A quotation', '',
  '- a bullet', '- another bullet', '  - nested', '', '1. first', '2. second', '',
  '- [x] done task', '- [ ] open task', '',
  '| column | value |', '| --- | --- |', '| a | 1 |', '| b | 2 |', '',
  '```js', 'const answer = 42;', '```', '',
  '[a safe link](https://example.com/page)', '', '---', '',
  'Raw markup that must stay inert:', '',
  '<b>raw html</b>', '<script>window.__injected = true</script>',
  '<img src="x" onerror="window.__injected = true">',
  '[a script link](javascript:window.__injected=true)', '',
].join('\n');

/** The steps a message gets. @param {string} message @returns {Script} */
export function scriptFor(message) {
  const trimmed = message.trim();
  const [word = '', ...rest] = trimmed.split(/\s+/);
  switch (word.toLowerCase()) {
    case '/help':
      return { steps: answerSteps(['The stand-in assistant knows these words:', '', ...SCRIPT_HELP.map(([name, what]) => `- \`${name}\`: ${what}`), ''].join('\n')) };
    case '/search':
      return {
        steps: [
          { kind: 'event', event: { type: 'turn.searching', payload: { provider: 'gemini' } } },
          { kind: 'await-search' },
        ],
      };
    case '/location':
      return { steps: [{ kind: 'await-location' }] };
    case '/fail': {
      const code = TURN_FAILURE_CODES.includes(rest[0] ?? '') ? rest[0] : 'internal_error';
      return { steps: [{ kind: 'delta', text: 'Starting… ' }, { kind: 'fail', code: /** @type {string} */ (code) }] };
    }
    case '/slow': {
      const lines = Array.from({ length: 40 }, (_, index) => `Line ${index + 1} of a long answer.\n`);
      return { steps: answerSteps(lines.join(''), { previews: false }), paceMs: SLOW_PACE_MS };
    }
    case '/markdown':
      return { steps: answerSteps(MARKDOWN_SAMPLE, { previews: false }) };
    case '/file':
      return {
        steps: answerSteps('Here is your file: [notes.txt]({file:0})', { previews: false }),
        files: [{ displayName: 'notes.txt', mediaType: 'text/plain', text: `Notes for: ${trimmed}\n` }],
      };
    case '/image':
      return { steps: answerSteps(`Here is the picture: ![a picture](${rest[0] ?? 'https://example.com/picture.png'})`, { previews: false }) };
    case '/report':
      return {
        steps: answerSteps('Your report is ready: [Stand-in report]({file:0})', { previews: false }),
        files: [{ displayName: 'stand-in-report.html', mediaType: 'text/html', text: REPORT_HTML }],
      };
    case '/large-report':
      return {
        steps: answerSteps('Your large report is ready: [Large stand-in report]({file:0})', { previews: false }),
        files: [{ displayName: 'large-stand-in-report.html', mediaType: 'text/html', text: largeReportHtml() }],
      };
    case '/remind': {
      const { dueInMinutes, title } = reminderRequest(rest.join(' '));
      const when = dueInMinutes === 1 ? 'in 1 minute' : `in ${dueInMinutes} minutes`;
      return {
        steps: [{
          kind: 'proposal',
          content: `Shall I remind you ${when}: "${title}"?`,
          action: { kind: 'reminder.create', title, dueInMinutes },
        }],
      };
    }
    case '/limit':
      return { steps: [], admission: { status: 429, error: 'ASK_DAILY_LIMIT_EXCEEDED' } };
    case '/usage':
      return { steps: [], admission: { status: 429, error: 'AGENT_WEEKLY_LIMIT_EXCEEDED' } };
    default:
      return { steps: answerSteps(defaultAnswer(trimmed), { tool: true }) };
  }
}

const DEFAULT_REMINDER_MINUTES = 30;
const LONGEST_REMINDER_MINUTES = 7 * 24 * 60;
const REMINDER_DELAY = /^(?:in\s+)?(\d{1,5})\s*(?:m|mins?|minutes?)(?:\s+|$)/i;

/**
 * What "/remind" was asked for: "in 5 minutes stretch", "1 min water", or only a title.
 * @param {string} text
 * @returns {{dueInMinutes: number, title: string}}
 */
export function reminderRequest(text) {
  const match = REMINDER_DELAY.exec(text.trim());
  const minutes = match === null ? DEFAULT_REMINDER_MINUTES : Number(match[1]);
  const title = (match === null ? text : text.trim().slice(match[0].length)).trim().replace(/\s+/g, ' ');
  return {
    dueInMinutes: Math.min(Math.max(minutes, 1), LONGEST_REMINDER_MINUTES),
    title: title || 'Stretch',
  };
}

/** The answer after a search confirmation. @param {string} message @param {'approve' | 'decline'} decision @returns {Step[]} */
export function afterSearch(message, decision) {
  const topic = message.trim().replace(/^\/search\s*/i, '') || 'your question';
  if (decision === 'approve') return [{ kind: 'direct', content: `Search results for "${topic}":\n\n- a first source\n- a second source\n` }];
  return answerSteps(`Without searching, here is what I know about "${topic}".`, { previews: false });
}

/** The answer after a location answer. @param {unknown} location @returns {Step[]} */
export function afterLocation(location) {
  const place = /** @type {{status?: string, latitude?: number, longitude?: number}} */ (location);
  const text = place?.status === 'denied' || place?.status === 'unavailable' || typeof place?.latitude !== 'number'
    ? `No location was shared (${place?.status ?? 'unknown'}).`
    : `You are near ${place.latitude}, ${place.longitude}.`;
  return answerSteps(text, { previews: false });
}

export const LARGE_REPORT_BYTES = 15 * 1024 * 1024;
let largeReport = '';

/**
 * A report of exactly 15 MiB: a heading, then paragraphs full of what JSON writes in two bytes
 * (quotes, backslashes, line breaks) and of letters outside ASCII, so handing it over costs more
 * than its size.
 */
export function largeReportHtml() {
  if (largeReport !== '') return largeReport;
  const head = '<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>Large stand-in report</title></head>\n<body>\n<h1>Large stand-in report</h1>\n<p>Page upon page of "quoted" text.</p>\n';
  const tail = '</body>\n</html>\n';
  const line = '"Quoted" café, \\path\\to\\it — naïve.\n';
  const parts = [];
  let size = Buffer.byteLength(head) + Buffer.byteLength(tail);
  for (let index = 0; ; index += 1) {
    const part = `<p id="p${index}">${line.repeat(24)}</p>\n`;
    const bytes = Buffer.byteLength(part);
    if (size + bytes > LARGE_REPORT_BYTES) break;
    parts.push(part);
    size += bytes;
  }
  // Filled to the byte with a comment of spaces.
  const filler = LARGE_REPORT_BYTES - size;
  largeReport = head + parts.join('') + (filler >= 7 ? `<!--${' '.repeat(filler - 7)}-->` : ' '.repeat(filler)) + tail;
  return largeReport;
}

/** A report whose contents list and links exercise each way the report page handles a link. */
export const REPORT_HTML = `<!DOCTYPE html>
<html lang="en" data-template-version="1">
<head><meta charset="utf-8"><title>Stand-in report</title></head>
<body>
<h1 id="top">Stand-in report</h1>
<p>A summary of the stand-in assistant's report.</p>
<nav class="anchors report-toc" aria-label="Contents">
<button class="cv-reader-toc reader-toc">Contents</button>
<a href="#findings">Findings</a> <a href="#links">Links</a> <a href="#downloads">Downloads</a> <a href="#missing">A missing section</a> <a href="">Top (empty)</a> <a href="#top">Top</a> <a name="named"></a>
</nav>
<h2 id="findings">Findings</h2>
<p>Three findings, listed plainly.</p>
<ol><li>First</li><li>Second</li><li>Third</li></ol>
<h2 id="links">Links</h2>
<ul>
<li><a id="link-https" href="https://example.com/report">An external page</a></li>
<li><a id="link-protocol-relative" href="//example.com/relative">A protocol-relative link</a></li>
<li><a id="link-relative" href="details.html">A relative link without a base</a></li>
<li><a id="link-credentials" href="https://user:secret@example.com/">A link with credentials</a></li>
<li><a id="link-mailto" href="mailto:someone@example.com">A mail link</a></li>
<li><a id="link-script" href="javascript:void(0)">A script link</a></li>
<li><a id="link-ftp" href="ftp://example.com/file">An unsupported scheme</a></li>
<li><a id="link-auto" href="https://example.com/auto">A link the report clicks by itself</a></li>
</ul>
<h2 id="downloads">Downloads</h2>
<ul>
<li><a id="download-data" download="reports/2024/q1.csv" href="data:text/csv;base64,YSxiCjEsMgo=">A data download</a></li>
<li><a id="download-text" download="notes.txt" href="data:text/plain,hello%20there">A text download</a></li>
<li><a id="download-blob" download="generated.txt" href="#">A generated download</a></li>
<li><a id="download-large" download="large.bin" href="#">A download over the limit</a></li>
</ul>
<script>
document.getElementById('download-blob').href = URL.createObjectURL(new Blob(['generated'], { type: 'text/plain' }));
document.getElementById('download-large').href = URL.createObjectURL(new Blob([new Uint8Array(20 * 1024 * 1024 + 1)]));
// Without the user: nothing may open.
setTimeout(function () { document.getElementById('link-auto').click(); }, 300);
</script>
</body>
</html>
`;
