/** The stand-in providers' pages: one small card, no scripts. */

const TITLE = 'Sign in as a test user';

const STYLE = `
  body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
    font-family: system-ui, -apple-system, 'Segoe UI', sans-serif; background: #f4f4f5; color: #18181b; }
  main { width: min(420px, calc(100vw - 32px)); box-sizing: border-box; padding: 32px 40px; text-align: center;
    background: #fff; border-radius: 12px; box-shadow: 0 2px 8px rgba(0, 0, 0, 0.08); }
  h1 { margin: 0 0 4px; font-size: 20px; }
  .provider { margin: 0 0 24px; font-size: 13px; color: #71717a; }
  .name { margin: 0; font-weight: 600; }
  .email { margin: 4px 0 24px; color: #52525b; overflow-wrap: anywhere; }
  .error { margin: 0; color: #b91c1c; overflow-wrap: anywhere; }
  .button { display: inline-block; padding: 10px 24px; border-radius: 8px; background: #2563eb; color: #fff;
    font-weight: 600; text-decoration: none; }
  .button:focus-visible { outline: 3px solid #93c5fd; outline-offset: 2px; }`;

/** Text for element content and quoted attribute values. @param {string} text */
export function escapeHtml(text) {
  return text
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;')
    .replaceAll("'", '&#39;');
}

/**
 * The test user's page: who will be signed in, and one link that signs in.
 * @param {{provider: string, name: string, email: string, href: string}} fields
 */
export function signInPage({ provider, name, email, href }) {
  return layout(`
<h1>${TITLE}</h1>
<p class="provider">${escapeHtml(provider)} stand-in for development and tests</p>
<p class="name">${escapeHtml(name)}</p>
<p class="email">${escapeHtml(email)}</p>
<a class="button" href="${escapeHtml(href)}">Continue as ${escapeHtml(name)}</a>`);
}

/**
 * A refused request, said the way the provider would: its error code and why.
 * @param {{provider: string, error: string, description: string}} fields
 */
export function errorPage({ provider, error, description }) {
  return layout(`
<h1>${TITLE}</h1>
<p class="provider">${escapeHtml(provider)} stand-in for development and tests</p>
<p class="error">This sign-in request was refused (${escapeHtml(error)}): ${escapeHtml(description)}</p>`);
}

/** @param {string} content */
function layout(content) {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${TITLE}</title>
<style>${STYLE}
</style>
</head>
<body>
<main>${content}
</main>
</body>
</html>
`;
}

/**
 * @param {import('fastify').FastifyReply} reply
 * @param {number} status
 * @param {string} html
 */
export function sendPage(reply, status, html) {
  return reply.code(status).type('text/html; charset=utf-8').header('Cache-Control', 'no-store').send(html);
}
