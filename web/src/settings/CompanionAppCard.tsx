// "What's more?": the maker's phone app, reached by scanning its QR code.
import { useState } from 'react';

import { useLocale } from '../frame/i18n';
import Modal, { CloseButton } from '../main/Modal';
import QrCode from './QrCode';

export interface CompanionAppCardProps {
  appUrl: string;
  track(name: string, properties?: Record<string, unknown>): void;
}

export default function CompanionAppCard({ appUrl, track }: CompanionAppCardProps) {
  const { LL } = useLocale();
  const texts = LL.app.general;
  const [open, setOpen] = useState(false);
  return (
    <section className="settings-more" aria-labelledby="settings-more-title">
      <h3 id="settings-more-title" className="settings-card__title">
        {texts.whatsMore()}
      </h3>
      <button
        type="button"
        className="settings-card settings-card--action"
        onClick={() => {
          track('setting_referral_click', { destination: 'corvel' });
          setOpen(true);
        }}
      >
        <span className="settings-card__title">{texts.companionAppTitle()}</span>
        <span className="settings-card__body">{texts.companionAppBody()}</span>
      </button>
      {open && (
        <Modal labelledBy="companion-qr-title" onEscape={() => setOpen(false)}>
          <CloseButton label={texts.companionQrClose()} onClick={() => setOpen(false)} />
          <h2 id="companion-qr-title" className="shell-dialog__title">
            {texts.companionQrTitle()}
          </h2>
          <p className="shell-dialog__body">
            {texts.companionQrBodyFirst()} {texts.companionQrBodySecond()}
          </p>
          <QrCode text={appUrl} label={texts.companionQrAlt()} />
        </Modal>
      )}
    </section>
  );
}
