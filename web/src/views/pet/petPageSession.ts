// The pet page's own link with the native side: it reports its hint regions (none yet, which
// clears an earlier page's) and says when the page can take input.
import { errorText, invoke, type ListenerScope } from '../../frame/bridge';
import type { HintRegionReporter } from './hintRegions';

function report(command: string, args: Record<string, unknown>): Promise<void> {
  return invoke(command, args).then(
    () => undefined,
    (error: unknown) => console.warn(`[pet] ${command} failed: ${errorText(error)}`),
  );
}

// Nothing is sent once the scope ended, so a view mounted twice reports once: strict mode ends
// the first mount's scope before its first await resumes.
export async function startPetPage(scope: ListenerScope, hints: HintRegionReporter): Promise<void> {
  await Promise.resolve();
  if (scope.ended) {
    return;
  }
  await hints.flush();
  if (scope.ended) {
    return;
  }
  await report('set_pet_input_ready', { ready: true });
}
