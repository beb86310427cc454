// A picture in an answer. An answer can be shaped by what the assistant read, and a picture's
// address can carry the conversation to whoever serves it: a remote picture is fetched only when
// the user asks for it, after seeing where it comes from. Our own origin's pictures (no network)
// show at once; any other address shows the alt text.
import { type ComponentPropsWithoutRef, useState } from 'react';

import { useLocale } from '../../frame/i18n';

function remoteAddress(src: string): string | null {
  try {
    const url = new URL(src);
    return url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

export default function AnswerImage({ src, alt }: ComponentPropsWithoutRef<'img'>) {
  const { LL } = useLocale();
  const [shown, setShown] = useState(false);
  const text = alt ?? '';
  if (typeof src !== 'string') {
    return <span className="answer-image-alt">{text}</span>;
  }
  if (src.startsWith('/') && !src.startsWith('//')) {
    return <img src={src} alt={text} />;
  }
  const address = remoteAddress(src);
  if (address === null) {
    return <span className="answer-image-alt">{text}</span>;
  }
  if (shown) {
    return <img src={address} alt={text} referrerPolicy="no-referrer" />;
  }
  return (
    <span className="answer-image-ask">
      <button type="button" className="answer-image-show" onClick={() => setShown(true)}>
        {LL.ask.image.show()}
        {text === '' ? null : <span className="answer-image-name">{text}</span>}
      </button>
      <span className="answer-image-address">{address}</span>
    </span>
  );
}
