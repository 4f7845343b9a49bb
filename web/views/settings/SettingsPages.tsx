// The four pages of the settings window: system, shortcuts, shortcut reference and about.

import type { ReactElement, ReactNode } from 'react';
import type { SettingChoice, SettingsState } from '../../runtime/commands';
import { appearanceChoices, type AppearanceChoice } from '../../runtime/appearance';
import { inHost, invoke } from '../../runtime/bridge';
import { languageNames, lookupText, messageFromError, translate, type Language } from '../../runtime/i18n';
import { LegalList } from '../docs/LegalList';
import { describeRestoreResult } from './restoreNote';
import { SHORTCUT_REFERENCE, laterKeys } from './shortcutReference';
import { actionName } from './texts';
import { UpdateStatusCell } from './UpdateParts';
import type { ShortcutRecorder } from './useShortcutRecorder';

export type Failure = { key: string; error: unknown } | null;

export function FailureLine({ failure }: { failure: Failure }): ReactElement | null {
  if (!failure) return null;
  const message = messageFromError(failure.key, failure.error);
  return (
    <p className="settings-error">
      {message.text}
      {message.detail ? <span className="settings-detail"> {message.detail}</span> : null}
    </p>
  );
}

function Row({ label, control, failure, children }: { label: string; control: ReactNode; failure?: Failure; children?: ReactNode }): ReactElement {
  return (
    <div className="settings-row">
      <div className="settings-line">
        <span>{label}</span>
        {control}
      </div>
      {children}
      <FailureLine failure={failure ?? null} />
    </div>
  );
}

function Switch({ label, checked, disabled, onChange }: { label: string; checked: boolean; disabled: boolean; onChange: (v: boolean) => void }): ReactElement {
  return (
    <input type="checkbox" role="switch" className="settings-switch" aria-label={label} checked={checked}
      disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
  );
}

function choiceLabel(list: string, choice: SettingChoice): string {
  const key = `settings.choice.${list}.${choice.id}`;
  return lookupText('en', key) !== undefined ? translate(key) : choice.label;
}

function Select({ label, list, value, choices, disabled, onChange }: {
  label: string; list: string; value: string; choices: SettingChoice[]; disabled: boolean; onChange: (id: string) => void;
}): ReactElement {
  return (
    <select aria-label={label} value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
      {choices.map((c) => <option key={c.id} value={c.id}>{choiceLabel(list, c)}</option>)}
    </select>
  );
}

export function RestoreRow({ note, onRestore }: { note: { raw: string | null; failed: boolean } | null; onRestore: () => void }): ReactElement {
  return (
    <div className="settings-restore">
      <button type="button" className="settings-action" onClick={onRestore}>{translate('settings.restoreDefault')}</button>
      {note ? <span className={note.failed ? 'settings-restore-note failed' : 'settings-restore-note'}>{describeRestoreResult(note.raw)}</span> : null}
    </div>
  );
}

export interface SystemPageProps {
  settings: SettingsState | null;
  language: Language;
  appearance: AppearanceChoice;
  busy: { login: boolean; auto: boolean; language: boolean; update: boolean };
  failures: Record<'login' | 'copy' | 'layout' | 'punctuation' | 'auto' | 'language' | 'update' | 'appearance', Failure>;
  set: {
    login: (v: boolean) => void; auto: (v: boolean) => void; copy: (id: string) => void; layout: (id: string) => void;
    punctuation: (id: string) => void; language: (id: string) => void; appearance: (id: AppearanceChoice) => void;
    check: () => void; openPanel: () => void; restore: () => void;
  };
  restoreNote: { raw: string | null; failed: boolean } | null;
}

export function SystemPage({ settings, language, appearance, busy, failures, set, restoreNote }: SystemPageProps): ReactElement {
  const none = settings === null;
  const t = (key: string): string => translate(`settings.system.${key}`);
  const checking = busy.update || settings?.updateStatus.kind === 'checking';
  return (
    <div className="settings-page">
      <Row label={t('launchAtLogin')} failure={failures.login}
        control={<Switch label={t('launchAtLogin')} checked={settings?.launchAtLogin ?? false} disabled={none || busy.login} onChange={set.login} />} />
      <Row label={t('appearance')} failure={failures.appearance}
        control={
          <div className="settings-segments" role="radiogroup" aria-label={t('appearance')}>
            {appearanceChoices.map((id) => (
              <label key={id} className={id === appearance ? 'on' : undefined}>
                <input type="radio" name="appearance" value={id} checked={id === appearance} onChange={() => set.appearance(id)} />
                {translate(`settings.choice.appearance.${id}`)}
              </label>
            ))}
          </div>
        } />
      <Row label={t('copyAs')} failure={failures.copy}
        control={<Select label={t('copyAs')} list="copyAs" value={settings?.copyAs ?? ''} choices={settings?.copyAsChoices ?? []} disabled={none} onChange={set.copy} />} />
      <Row label={t('textLayout')} failure={failures.layout}
        control={<Select label={t('textLayout')} list="textLayout" value={settings?.textLayout ?? ''} choices={settings?.textLayoutChoices ?? []} disabled={none} onChange={set.layout} />} />
      <Row label={t('punctuation')} failure={failures.punctuation}
        control={<Select label={t('punctuation')} list="punctuation" value={settings?.punctuation ?? ''} choices={settings?.punctuationChoices ?? []} disabled={none} onChange={set.punctuation} />} />
      <Row label={t('autoCheck')} failure={failures.auto}
        control={<Switch label={t('autoCheck')} checked={(settings?.updateConfigured ?? false) && settings?.autoCheckUpdates === true}
          disabled={none || !settings?.updateConfigured || busy.auto} onChange={set.auto} />} />
      <Row label="" failure={failures.update}
        control={
          <>
            <button type="button" className="settings-action" onClick={set.check}
              disabled={none || !settings?.updateConfigured || checking}>{t('check')}</button>
            <UpdateStatusCell status={settings?.updateStatus} checking={busy.update} onCheck={set.check} onOpenPanel={set.openPanel} />
          </>
        }>
        {settings && !settings.updateConfigured ? <p className="settings-note">{t('notConfigured')}</p> : null}
      </Row>
      <Row label={t('language')} failure={failures.language}
        control={
          <select aria-label={t('language')} value={language} disabled={busy.language} onChange={(e) => set.language(e.target.value)}>
            <option value="en">{languageNames.en}</option>
            <option value="zh-CN">{languageNames['zh-CN']}</option>
          </select>
        } />
      <RestoreRow note={restoreNote} onRestore={set.restore} />
    </div>
  );
}

export function ShortcutsPage({ settings, recorder, restoreNote, onRestore }: {
  settings: SettingsState | null; recorder: ShortcutRecorder; restoreNote: { raw: string | null; failed: boolean } | null; onRestore: () => void;
}): ReactElement {
  return (
    <div className="settings-page">
      {(settings?.shortcuts ?? []).map((row) => {
        const name = actionName(row.id) === row.id ? row.label : actionName(row.id);
        const recording = recorder.capturing === row.id;
        const classes = ['settings-capsule', recording ? 'recording' : '', !row.keys ? 'empty' : ''].filter(Boolean).join(' ');
        const error = recorder.errors[row.id];
        return (
          <div className="settings-row" key={row.id}>
            <div className="settings-line">
              <span>{name}</span>
              <span className="settings-keys">
                <button type="button" className={classes} aria-label={translate('settings.shortcut.aria', { name })}
                  onClick={() => recorder.toggle(row.id)} disabled={settings === null}>
                  {recording ? translate('settings.shortcut.press') : row.keys ?? translate('settings.shortcut.unassigned')}
                </button>
                {row.keys && !recording ? (
                  <button type="button" className="settings-capsule-clear" aria-label={translate('settings.shortcut.clearAria', { name })}
                    title={translate('settings.shortcut.clear')} onClick={() => recorder.clear(row.id)}>×</button>
                ) : null}
              </span>
            </div>
            <FailureLine failure={error === undefined ? null : { key: 'settings.error.shortcut', error }} />
          </div>
        );
      })}
      <RestoreRow note={restoreNote} onRestore={onRestore} />
    </div>
  );
}

export function ReferencePage({ settings, language }: { settings: SettingsState | null; language: Language }): ReactElement {
  const zh = language === 'zh-CN';
  const keysCell = (keys: string): ReactElement =>
    keys === laterKeys ? <span className="keys later">{translate('settings.ref.later')}</span> : <span className="keys">{keys}</span>;
  return (
    <div className="settings-page">
      <p className="settings-note">{translate('settings.ref.ime')}</p>
      <div className="settings-row">
        <div className="settings-group">{zh ? '全局' : 'Global'}</div>
        {(settings?.shortcuts ?? []).map((row) => (
          <div className="settings-ref" key={row.id}>
            <span>{zh ? actionName(row.id) : row.label}</span>
            {row.keys ? <span className="keys">{row.keys}</span> : <span className="keys">{translate('settings.shortcut.unassigned')}</span>}
            <span className="context">{zh ? '在任何应用中' : 'Works in any app'}</span>
          </div>
        ))}
      </div>
      {SHORTCUT_REFERENCE.map((group) => (
        <div className="settings-row" key={group.title.en}>
          <div className="settings-group">{zh ? group.title.zh : group.title.en}</div>
          {group.rows.map((row) => (
            <div className="settings-ref" key={row.action.en}>
              <span>{zh ? row.action.zh : row.action.en}</span>
              {keysCell(row.keys)}
              <span className="context">{zh ? row.context.zh : row.context.en}</span>
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}

function quitApp(): void {
  if (inHost()) invoke('quit_app').catch(() => undefined);
}

export function AboutPage({ settings, icon }: { settings: SettingsState | null; icon: string }): ReactElement {
  return (
    <div className="settings-page about-page">
      <img src={icon} width={64} height={64} alt="Tovenix" />
      <div className="about-name">Tovenix</div>
      {settings ? <div className="about-version">{translate('settings.about.version', { version: settings.version })}</div> : null}
      <p className="about-blurb">{translate('settings.about.blurb.pc')}</p>
      <LegalList from="settings" />
      {/* Quit within reach on a desktop where no notification area shows the tray's menu. */}
      <button type="button" className="settings-action about-quit" onClick={quitApp}>
        {translate('settings.about.quit')}
      </button>
    </div>
  );
}
