// The Integrations tab's Gmail row, its status line and the disconnect dialog.
import { useEffect, useRef, useState } from 'react';

import { type ConnectorAttemptSender, createConnectorAttemptSender } from '../frame/analytics';
import { invoke } from '../frame/bridge';
import { useLocale } from '../frame/i18n';
import Modal from '../main/Modal';
import {
  disconnectGmail,
  type GmailAccount,
  readGmailConnection,
  requestGmailConnectLink,
} from './gmailConnector';
import {
  GmailController,
  type GmailState,
  INITIAL_GMAIL_STATE,
  STATUS_INTERVAL_MS,
} from './gmailController';
import { onNetworkReturn } from './networkChanges';

export interface GmailIntegrationProps {
  // The signed-in account, or null.
  account: GmailAccount | null;
  connectorHosts: readonly string[];
  petName: string;
  track(name: string, properties?: Record<string, unknown>): void;
}

function useGmailController(props: GmailIntegrationProps): [GmailState, GmailController | null] {
  const { account, connectorHosts, track } = props;
  const [state, setState] = useState<GmailState>(INITIAL_GMAIL_STATE);
  const [controller, setController] = useState<GmailController | null>(null);
  const uid = account?.uid ?? null;

  useEffect(() => {
    setState(INITIAL_GMAIL_STATE);
    if (account === null) {
      setController(null);
      return undefined;
    }
    let attempt: ConnectorAttemptSender | null = null;
    const next = new GmailController({
      readConnection: (signal) => readGmailConnection(account, signal),
      requestConnectLink: (signal) => requestGmailConnectLink(account, connectorHosts, signal),
      disconnect: (signal) => disconnectGmail(account, signal),
      openLink: async (url) => {
        await invoke('open_external_url', { url });
      },
      reportAttempt: (action) => {
        if (action === 'begin') {
          attempt = createConnectorAttemptSender(account.uid, 'settings');
        } else if (action === 'authorized') {
          attempt?.authorized();
        } else {
          attempt?.failed();
        }
      },
      track,
      onChange: setState,
    });
    setController(next);
    next.checkStatus();

    const check = () => next.checkStatus();
    const onVisible = () => {
      if (document.visibilityState === 'visible') {
        check();
      }
    };
    window.addEventListener('focus', check);
    document.addEventListener('visibilitychange', onVisible);
    const stopNetwork = onNetworkReturn(check);
    const interval = setInterval(check, STATUS_INTERVAL_MS);
    return () => {
      next.stop();
      window.removeEventListener('focus', check);
      document.removeEventListener('visibilitychange', onVisible);
      stopNetwork();
      clearInterval(interval);
    };
    // A new account starts everything again; the other inputs are fixed for the tab's life.
  }, [uid]);

  return [state, controller];
}

export default function GmailIntegration(props: GmailIntegrationProps) {
  const { LL } = useLocale();
  const texts = LL.app.gmail;
  const [state, controller] = useGmailController(props);
  const signedIn = props.account !== null;
  const busy = state.operation !== null || state.waiting;
  const viewRecorded = useRef(false);

  useEffect(() => {
    if (signedIn && state.connected === false && !busy && !viewRecorded.current) {
      viewRecorded.current = true;
      props.track('connector_connect_view', { connector: 'gmail', entry: 'settings' });
    }
  }, [signedIn, state.connected, busy]);

  let status: string | null = null;
  if (!signedIn) {
    status = texts.signInFirst();
  } else if (state.waiting) {
    status = texts.waiting();
  } else if (state.operation !== null) {
    status = { status: texts.checking, connect: texts.connecting, disconnect: texts.disconnecting }[
      state.operation
    ]();
  } else if (state.info !== null) {
    status = texts[state.info]();
  }

  return (
    <section className="settings-gmail" aria-label={texts.name()}>
      <div className="settings-row">
        <span className="settings-gmail__logo" aria-hidden="true">
          M
        </span>
        <div className="settings-row__text">
          <span className="settings-row__label">{texts.name()}</span>
          <span className="settings-row__hint">{texts.description()}</span>
        </div>
        <button
          type="button"
          role="switch"
          className="settings-switch"
          aria-checked={state.connected === true}
          aria-label={state.connected === true ? texts.disconnectQuestion() : texts.connect()}
          aria-busy={busy}
          disabled={!signedIn || busy}
          onClick={() =>
            state.connected === true ? controller?.openDisconnectDialog() : controller?.connect()
          }
        />
      </div>
      {status !== null && (
        <p className="settings-row__hint" aria-live="polite">
          {status}
        </p>
      )}
      {state.error !== null && !state.dialogOpen && (
        <p className="settings-row__error" role="alert">
          {texts[state.error]()}
        </p>
      )}
      {state.dialogOpen && (
        <Modal
          role="alertdialog"
          labelledBy="gmail-disconnect-title"
          describedBy="gmail-disconnect-body"
          onEscape={state.operation === null ? () => controller?.cancelDisconnect() : undefined}
        >
          <h2 id="gmail-disconnect-title" className="shell-dialog__title">
            {texts.disconnectQuestion()}
          </h2>
          <p id="gmail-disconnect-body" className="shell-dialog__body">
            {texts.disconnectBody({ petName: props.petName })}
          </p>
          {state.error !== null && (
            <p className="shell-dialog__error" role="alert">
              {texts[state.error]()}
            </p>
          )}
          <div className="shell-dialog__actions">
            <button
              type="button"
              className="shell-button shell-button--danger"
              disabled={state.operation !== null}
              onClick={() => controller?.confirmDisconnect()}
            >
              {state.operation === 'disconnect' ? texts.disconnecting() : texts.disconnect()}
            </button>
            <button
              type="button"
              className="shell-button"
              disabled={state.operation !== null}
              onClick={() => controller?.cancelDisconnect()}
            >
              {texts.cancel()}
            </button>
          </div>
        </Modal>
      )}
    </section>
  );
}
