// The settings sheet over the home: the General and Integrations tabs.
import { useLocale } from '../frame/i18n';
import Modal, { CloseButton } from '../main/Modal';
import type { ShellSheetProps } from '../main/sheets';
import DeviceAccessSection from './DeviceAccessSection';
import GeneralSettingsPanel from './GeneralSettingsPanel';
import GmailIntegration from './GmailIntegration';
import { settingsLinks } from './links';
import './settings.css';

export default function SettingsSheet(props: ShellSheetProps) {
  const { LL } = useLocale();
  const texts = LL.app.general;
  const integrations = props.page === 'integrations';
  const uid = props.session?.uid ?? null;
  const tab = (page: 'general' | 'integrations', label: string) => (
    <button
      type="button"
      className="settings-tab"
      aria-current={props.page === page ? 'page' : undefined}
      onClick={() => props.onSelectPage(page)}
    >
      {label}
    </button>
  );
  return (
    <Modal labelledBy="settings-sheet-title" className="settings-sheet" onEscape={props.onClose}>
      <header className="settings-sheet__header">
        <h2 id="settings-sheet-title" className="settings-sheet__title">
          {texts.modalTitle()}
        </h2>
        <nav aria-label={texts.sections()} className="settings-tabs">
          {tab('general', texts.generalTab())}
          {tab('integrations', texts.integrationsTab())}
        </nav>
        {integrations && (
          <p className="settings-sheet__intro">
            {texts.integrationsIntro({ petSex: props.currentPet.sex })}
          </p>
        )}
        <CloseButton label={texts.close()} onClick={props.onClose} />
      </header>
      <div className="settings-sheet__body">
        {integrations ? (
          <>
            <GmailIntegration
              key={uid ?? 'signed-out'}
              account={uid === null ? null : { uid, currentUid: props.currentUid }}
              connectorHosts={settingsLinks().connectorHosts}
              petName={props.currentPet.name}
              track={props.track}
            />
            <DeviceAccessSection />
          </>
        ) : (
          <GeneralSettingsPanel {...props} />
        )}
      </div>
    </Modal>
  );
}
