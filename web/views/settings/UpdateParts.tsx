// The update's parts of the settings window: the status cell of the system page, the modal dialog
// frame, and the update panel inside it.

import type { ReactElement, ReactNode } from 'react';
import type { UpdatePanel } from '../../runtime/commands';
import { messageFromError, translate, type PageMessage } from '../../runtime/i18n';

const busyReasons: Readonly<Record<string, string>> = {
  'Finish or cancel the recording first, then install.': 'settings.panel.busy.recording',
  'Finish or cancel the export first, then install.': 'settings.panel.busy.export',
  'Close the open pins first, then install.': 'settings.panel.busy.pins',
};
const failedReasons: Readonly<Record<string, string>> = {
  'No connection.': 'settings.panel.failed.offline',
  'The download failed. Try again.': 'settings.panel.failed.download',
  'The update could not be installed. Nothing was changed.': 'settings.panel.failed.install',
  'This copy of Tovenix was not installed, so it cannot update itself. Update it the way it was built.':
    'settings.panel.failed.notInstalled',
  'Tovenix cannot update itself: its install folder is not writable. Update it the way it was installed.':
    'settings.panel.failed.readOnly',
};
// Where the program runs decides these, not the network: downloading again would end the same way.
const finalReasons: ReadonlySet<string> = new Set(['settings.panel.failed.notInstalled', 'settings.panel.failed.readOnly']);

/** Whether "Try Again" can end otherwise for a failed panel's reason. */
export function canRetry(reason: string | undefined): boolean {
  const key = failedReasons[(reason ?? '').trim()];
  return key === undefined || !finalReasons.has(key);
}

export function reasonText(reason: string | undefined, table: Readonly<Record<string, string>>, fallback: string): PageMessage {
  const trimmed = (reason ?? '').trim();
  const key = table[trimmed];
  if (Object.hasOwn(table, trimmed) && key !== undefined) return { text: translate(key), detail: "" };
  return messageFromError(fallback, trimmed);
}

interface StatusCellProps {
  status: { kind: string; version: string | null } | undefined;
  checking: boolean;
  onCheck: () => void;
  onOpenPanel: () => void;
}

export function UpdateStatusCell({ status, checking, onCheck, onOpenPanel }: StatusCellProps): ReactElement {
  const version = status?.version ?? '';
  let content: ReactNode = null;
  if (checking) content = <span className="settings-status">{translate('settings.update.checking')}</span>;
  else if (status?.kind === 'upToDate') content = <span className="settings-status">{translate('settings.update.upToDate', { version })}</span>;
  else if (status?.kind === 'available') {
    content = (
      <>
        <span className="settings-status">{translate('settings.update.available', { version })}</span>
        <button type="button" className="settings-action" onClick={onOpenPanel}>
          {translate('settings.update.download')}
        </button>
      </>
    );
  } else if (status?.kind === 'offline') content = <span className="settings-status">{translate('settings.update.offline')}</span>;
  else if (status?.kind === 'failed') {
    content = (
      <>
        <span className="settings-status">{translate('settings.update.failed')}</span>
        <button type="button" className="settings-action" onClick={onCheck}>
          {translate('settings.update.tryAgain')}
        </button>
      </>
    );
  }
  return <span className="settings-update">{content}</span>;
}

export interface DialogButton {
  text: string;
  kind: 'primary' | 'secondary';
  onClick: () => void;
  disabled?: boolean;
}

interface DialogProps {
  title?: string;
  body?: string;
  error?: string;
  note?: string;
  buttons: DialogButton[];
}

export function UpdateDialog({ title, body, error, note, buttons }: DialogProps): ReactElement {
  return (
    <div className="update-scrim" role="dialog" aria-modal="true">
      <div className="update-panel">
        {title !== undefined && <h2>{title}</h2>}
        {body !== undefined && <p>{body}</p>}
        {error !== undefined && <p className="update-error">{error}</p>}
        {note ? <p className="settings-note">{note}</p> : null}
        <div className="actions">
          {buttons.map((b) => (
            <button key={b.text} type="button" className={b.kind} onClick={b.onClick} disabled={b.disabled}>
              {b.text}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

export interface PanelActions {
  download: () => void;
  cancel: () => void;
  dismiss: () => void;
  install: () => void;
}

export function UpdatePanelView({ panel, actions }: { panel: UpdatePanel; actions: PanelActions }): ReactElement | null {
  const version = panel.version ?? '';
  const later: DialogButton = { text: translate('settings.panel.later'), kind: 'secondary', onClick: actions.dismiss };
  switch (panel.kind) {
    case 'download':
      return (
        <UpdateDialog
          title={translate('settings.panel.download.title', { version })}
          body={translate('settings.panel.download.body')}
          buttons={[later, { text: translate('settings.panel.download.confirm'), kind: 'primary', onClick: actions.download }]}
        />
      );
    case 'downloading':
      return (
        <UpdateDialog
          title={translate('settings.panel.downloading.title', { version })}
          body={translate('settings.panel.downloading.body', { percent: panel.percent ?? 0 })}
          buttons={[{ text: translate('settings.panel.cancel'), kind: 'secondary', onClick: actions.cancel }]}
        />
      );
    case 'install':
      return (
        <UpdateDialog
          title={translate('settings.panel.install.title', { version })}
          body={translate('settings.panel.install.body')}
          buttons={[later, { text: translate('settings.panel.install.confirm'), kind: 'primary', onClick: actions.install }]}
        />
      );
    case 'busy': {
      const reason = reasonText(panel.reason, busyReasons, 'settings.panel.busy');
      return (
        <UpdateDialog
          title={translate('settings.panel.busy.title')}
          body={reason.text}
          note={reason.detail}
          buttons={[{ text: translate('settings.panel.ok'), kind: 'secondary', onClick: actions.dismiss }]}
        />
      );
    }
    case 'failed': {
      const reason = reasonText(panel.reason, failedReasons, 'settings.panel.failed');
      const retry: DialogButton = { text: translate('settings.update.tryAgain'), kind: 'primary', onClick: actions.download };
      const ok: DialogButton = { text: translate('settings.panel.ok'), kind: 'primary', onClick: actions.dismiss };
      return <UpdateDialog error={reason.text} note={reason.detail} buttons={canRetry(panel.reason) ? [later, retry] : [ok]} />;
    }
    default:
      return null;
  }
}
