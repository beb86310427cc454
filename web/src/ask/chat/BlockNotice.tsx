// Why sending is off: the region, the daily limit or the usage allowance.
import { useLocale } from '../../frame/i18n';
import type { AskBlock } from '../conversation/askConversation';

function resetTime(iso: string, locale: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString(locale, { dateStyle: 'medium', timeStyle: 'short' });
}

export default function BlockNotice({ block }: { block: AskBlock }) {
  const { LL, locale } = useLocale();
  let text: string;
  if (block.kind === 'region') {
    text = LL.ask.blocked.region();
  } else if (block.kind === 'daily-limit') {
    text = block.limit === null ? LL.ask.blocked.dailyLimit() : LL.ask.blocked.dailyLimitOf({ limit: block.limit });
  } else if (block.usage.state === 'exhausted') {
    text = LL.ask.blocked.usageExhausted({ time: resetTime(block.usage.resetsAt, locale) });
  } else {
    text = LL.ask.blocked.usageUnavailable();
  }
  return (
    <p className="ask-block-notice" role="status" data-block={block.kind}>
      {text}
    </p>
  );
}
