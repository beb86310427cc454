// An answer's markdown, read as one document so that reference links and footnotes resolve
// wherever their definitions stand. Raw HTML shows as text (no rehype-raw) and the sanitizer's
// default schema drops what remains unsafe; links become buttons that ask the desktop to open
// the address, so the Ask window itself never navigates; remote pictures load only when the
// user asks (AnswerImage.tsx).
import type { Root } from 'hast';
import { toJsxRuntime } from 'hast-util-to-jsx-runtime';
import { type ComponentPropsWithoutRef, memo, type ReactNode, useMemo, useRef } from 'react';
import { Fragment, jsx, jsxs } from 'react/jsx-runtime';
import type { Components } from 'react-markdown';

import { invoke } from '../../frame/bridge';
import { AnswerDocument } from './answerDocument';
import AnswerImage from './AnswerImage';
import { externalUrl } from './externalUrl';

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

// One piece of the document: while the answer streams only the pieces that changed (the growing
// last block above all) render again; the others keep their render.
const AnswerPiece = memo(
  function AnswerPiece({ root }: { root: Root; pieceKey: string }): ReactNode {
    return toJsxRuntime(root, { Fragment, jsx, jsxs, components: COMPONENTS, ignoreInvalidStyle: true, passKeys: true });
  },
  (before, after) => before.pieceKey === after.pieceKey,
);

export default function AnswerMarkdown({ text }: { text: string }) {
  const reader = useRef<AnswerDocument | null>(null);
  reader.current ??= new AnswerDocument();
  const document = reader.current;
  const pieces = useMemo(() => document.pieces(text), [document, text]);
  return (
    <div className="answer-markdown">
      {pieces.map(({ key, root, notes }, index) => (
        <AnswerPiece key={notes ? 'notes' : index} root={root} pieceKey={key} />
      ))}
    </div>
  );
}
