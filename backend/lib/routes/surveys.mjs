import { sendError } from '../errors.mjs';
import { eligibilityOf, readChange, withSkillUse, withSubmission } from '../surveys/treats-skills.mjs';

const PATH = '/api/surveys/treats-skills/eligibility';

/**
 * GET and POST /api/surveys/treats-skills/eligibility: whether the signed-in
 * account may be asked about training with treats; POST records a completed
 * skill use or the survey's answer, and answers the same record.
 * @param {import('fastify').FastifyInstance} app
 * @param {{store: import('../store.mjs').Store, requireAccount: import('fastify').preHandlerAsyncHookHandler, now: () => number}} deps
 */
export function surveyRoutes(app, { store, requireAccount, now }) {
  app.get(PATH, { preHandler: requireAccount }, async (request, reply) => {
    reply.header('Cache-Control', 'no-store');
    return eligibilityOf(store.treatsSkillsSurveyOf(/** @type {string} */ (request.accountUid)));
  });

  app.post(PATH, { preHandler: requireAccount }, async (request, reply) => {
    const uid = /** @type {string} */ (request.accountUid);
    const change = readChange(request.body);
    if ('issues' in change) return sendError(reply, 400, 'Invalid request', { code: 'invalid_request', issues: change.issues });
    const survey = store.treatsSkillsSurveyOf(uid);
    const next = change.action === 'submit'
      ? withSubmission(survey, now())
      : withSkillUse(survey, { intentId: change.intentId, petId: change.petId, skillId: change.skillId }, now());
    // Nothing is awaited between the read above and this write, so concurrent
    // reports of one account cannot lose each other's use.
    if (next !== survey) await store.setTreatsSkillsSurvey(uid, next);
    reply.header('Cache-Control', 'no-store');
    return eligibilityOf(next);
  });
}
