// An answer's markdown. Raw HTML shows as text (no rehype-raw) and the sanitizer's
// default schema drops what remains unsafe; links become buttons that ask the desktop to open
// the address, so the Ask window itself never navigates; remote pictures load only when the
// user asks (AnswerImage.tsx).
import { type ComponentPropsWithoutRef, memo } from 'react';
import Markdown, { type Components } from 'react-markdown';
import rehypeSanitize from 'rehype-sanitize';
import remarkGfm from 'remark-gfm';

import { invoke } from '../../frame/bridge';
import AnswerImage from './AnswerImage';
import { externalUrl } from './externalUrl';
import { markdownBlocks } from './markdownBlocks';
import remarkRawHtmlAsText from './remarkRawHtmlAsText';

function AnswerLink({ href, children }: ComponentPropsWithoutRef<'a'>) {
  const url = externalUrl(href);
  if (url === null) {
    return <span className="answer-link-inert">{children}</span>;
  }
  const open = () => {
    invoke('open_external_url', { url }).catch((error: unknown) => {
      console.error('[ask] could not open a link', error);
    });
  };
  return (
    <button type="button" className="answer-link" title={url} onClick={open}>
      {children}
    </button>
  );
}

const COMPONENTS: Components = { a: AnswerLink, img: AnswerImage };
const REMARK_PLUGINS = [remarkGfm, remarkRawHtmlAsText];

const REHYPE_PLUGINS = [rehypeSanitize];

// One top-level block; unchanged text is not rendered again.
const MarkdownBlock = memo(function MarkdownBlock({ text }: { text: string }) {
  return (
    <Markdown remarkPlugins={REMARK_PLUGINS} rehypePlugins={REHYPE_PLUGINS} components={COMPONENTS}>
      {text}
    </Markdown>
  );
});

// While an answer streams, only its last block changes: the finished ones keep their render.
export default function AnswerMarkdown({ text }: { text: string }) {
  return (
    <div className="answer-markdown">
      {markdownBlocks(text).map((block, index) => (
        <MarkdownBlock key={index} text={block} />
      ))}
    </div>
  );
}
