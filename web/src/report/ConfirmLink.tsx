// The bar that asks before a link of the report opens in the browser: the whole address, as it
// will be opened, and Open or Cancel on the page itself, out of the report's reach.
import { useEffect, useRef } from 'react';

import { useLocale } from '../frame/i18n';

interface Props {
  url: string;
  onOpen(): void;
  onCancel(): void;
}

export function ConfirmLink({ url, onOpen, onCancel }: Props) {
  const { LL } = useLocale();
  const cancel = useRef<HTMLButtonElement>(null);
  // The keyboard lands on the harmless choice; Escape cancels.
  useEffect(() => cancel.current?.focus(), [url]);
  return (
    <section
      className="report-open-link"
      role="alertdialog"
      aria-label={LL.assistantUpdate.reportOpenLinkTitle()}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          onCancel();
        }
      }}
    >
      <p className="report-open-link-title">{LL.assistantUpdate.reportOpenLinkTitle()}</p>
      <code className="report-open-link-address">{url}</code>
      <div className="report-open-link-actions">
        <button type="button" className="report-button report-open-link-open" onClick={onOpen}>
          {LL.assistantUpdate.reportOpenLink()}
        </button>
        <button type="button" className="report-button" ref={cancel} onClick={onCancel}>
          {LL.assistantUpdate.reportOpenLinkCancel()}
        </button>
      </div>
    </section>
  );
}
