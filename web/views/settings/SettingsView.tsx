// The settings window: a title bar, a rail of four pages and the current page, with the update panel
// and the restore-all dialog over everything when open. Every change goes to the host, which saves it
// and answers the new state.

import { useCallback, useEffect, useRef, useState, type ReactElement } from 'react';
import { appearanceChoice, onAppearanceChange, setAppearance, type AppearanceChoice } from '../../runtime/appearance';
import { currentWindow, inHost, invoke, useHostEvent } from '../../runtime/bridge';
import type { SettingsState, UpdatePanel } from '../../runtime/commands';
import { translate } from '../../runtime/i18n';
import { chooseLanguage, useLanguage, useLanguageSync } from '../../runtime/language';
import { reportViewReady } from '../../runtime/viewReady';
import { appIconUrl } from '../../shell/app-icon';
import { AboutPage, FailureLine, ReferencePage, ShortcutsPage, SystemPage, type Failure } from './SettingsPages';
import { UpdateDialog, UpdatePanelView } from './UpdateParts';
import { useShortcutRecorder } from './useShortcutRecorder';
import './texts';
import './settings.css';

const categories = ['system', 'shortcuts', 'reference', 'about'] as const;
type Category = (typeof categories)[number];
const NOTE_MS = 2000;

const icons: Record<Category, ReactElement> = {
  system: <><rect x="1.5" y="2.5" width="13" height="9" rx="1.5" /><path d="M5.5 14h5M8 11.5V14" /></>,
  shortcuts: <><rect x="1" y="4" width="14" height="8.5" rx="1.5" /><path d="M4 7h1M7.5 7h1M11 7h1M4.5 10h7" /></>,
  reference: <><path d="M1.5 4.5v-3h3M11.5 1.5h3v3M14.5 11.5v3h-3M4.5 14.5h-3v-3M5.5 11 8 4.5 10.5 11M6.4 9h3.2" /></>,
  about: <><circle cx="8" cy="8" r="6.5" /><path d="M8 7.2V11.5M8 4.8v.4" /></>,
};

type NoteState = { scope: string; raw: string | null; failed: boolean } | null;

function errorText(error: unknown): string {
  return typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
}

export function SettingsView(): ReactElement {
  useLanguageSync();
  const language = useLanguage();
  const [category, setCategory] = useState<Category>('system');
  const [settings, setSettings] = useState<SettingsState | null>(null);
  const [appearance, setAppearanceState] = useState<AppearanceChoice>(appearanceChoice);
  const [busy, setBusy] = useState({ login: false, auto: false, language: false, update: false });
  const [failures, setFailures] = useState<Record<string, Failure>>({});
  const [restoreNote, setRestoreNote] = useState<NoteState>(null);
  const [restoreAll, setRestoreAll] = useState<{ open: boolean; busy: boolean; error: string | null }>({ open: false, busy: false, error: null });
  const [panel, setPanel] = useState<UpdatePanel | null>(null);
  const noteTimer = useRef<ReturnType<typeof setTimeout>>();

  // The host shows the window once the settings are on the page (or could not be read): shown
  // before, it would hold the keyboard with nothing, or only disabled controls, to show.
  const [stateRead, setStateRead] = useState(false);
  useEffect(() => {
    if (!inHost()) return;
    invoke('settings_state')
      .then(setSettings)
      .catch(() => undefined)
      .finally(() => setStateRead(true));
    invoke('update_panel_state').then((p) => setPanel(p ?? null)).catch(() => undefined);
  }, []);
  useEffect(() => {
    if (stateRead) reportViewReady();
  }, [stateRead]);
  useEffect(() => onAppearanceChange(() => setAppearanceState(appearanceChoice())), []);
  useEffect(() => () => clearTimeout(noteTimer.current), []);
  useHostEvent('update-panel', (event) => setPanel((event.payload as UpdatePanel | null | undefined) ?? null));
  // A check started elsewhere (the background checker, another click) and its outcome.
  useHostEvent('update-status', (event) => {
    const status = event.payload as SettingsState['updateStatus'] | null | undefined;
    if (status) setSettings((s) => (s ? { ...s, updateStatus: status } : s));
  });

  const close = useCallback(() => {
    invoke('dismiss_settings').catch(() => currentWindow.hide().catch(() => undefined));
  }, []);
  // Escape closes what is in front: an open dialog first (as its secondary button would), the window
  // only when none is open.
  const escape = useCallback(() => {
    if (restoreAll.open) setRestoreAll((r) => ({ ...r, open: false }));
    else if (panel?.kind === 'downloading') invoke('cancel_update_download').catch(() => undefined);
    else if (panel) invoke('dismiss_update_panel').catch(() => undefined);
    else close();
  }, [restoreAll.open, panel, close]);
  const recorder = useShortcutRecorder(setSettings, escape);

  const fail = (name: string, key: string, error: unknown): void => setFailures((f) => ({ ...f, [name]: { key, error } }));
  const ok = (name: string): void => setFailures((f) => ({ ...f, [name]: null }));
  const withBusy = (name: keyof typeof busy, run: () => Promise<void>): void => {
    setBusy((b) => ({ ...b, [name]: true }));
    void run().finally(() => setBusy((b) => ({ ...b, [name]: false })));
  };
  const option = (name: string, key: string, call: () => Promise<SettingsState>): void => {
    call().then((s) => { setSettings(s); ok(name); }, (e: unknown) => fail(name, key, e));
  };
  const showNote = (note: NoteState): void => {
    clearTimeout(noteTimer.current);
    setRestoreNote(note);
    noteTimer.current = setTimeout(() => setRestoreNote(null), NOTE_MS);
  };
  const restore = (scope: 'system' | 'shortcuts'): void => {
    invoke('restore_defaults', { scope }).then(
      (reply) => { setSettings(reply.state); showNote({ scope, raw: reply.error, failed: reply.error !== null }); },
      (error: unknown) => showNote({ scope, raw: errorText(error), failed: true }),
    );
  };
  const check = (): void => withBusy('update', () => invoke('check_for_updates').then((s) => { setSettings(s); ok('update'); }, (e: unknown) => fail('update', 'settings.update.failed', e)));
  const panelCall = (command: 'open_update_panel' | 'confirm_update_download' | 'confirm_update_install'): void => {
    invoke(command).then((p) => setPanel(p ?? null), () => setPanel(null));
  };
  const switchCategory = (next: Category): void => {
    recorder.end();
    setCategory(next);
  };
  const confirmRestoreAll = (): void => {
    setRestoreAll((r) => ({ ...r, busy: true }));
    invoke('restore_defaults', { scope: 'all' }).then(
      (reply) => { setSettings(reply.state); setRestoreAll({ open: false, busy: false, error: reply.error }); },
      (error: unknown) => setRestoreAll({ open: false, busy: false, error: errorText(error) }),
    );
  };

  const note = (scope: string) => (restoreNote?.scope === scope ? restoreNote : null);
  const f = (name: string): Failure => failures[name] ?? null;

  return (
    <main className="settings">
      <header className="settings-title" onMouseDown={(e) => { if (e.target === e.currentTarget) currentWindow.startDragging().catch(() => undefined); }}>
        <span>{translate('settings.title')}</span>
        <button type="button" className="settings-close" aria-label={translate('settings.close')} onClick={() => { recorder.end(); close(); }}>×</button>
      </header>
      <div className="settings-body">
        <nav className="settings-rail">
          {categories.map((id) => (
            <button key={id} type="button" className={id === category ? 'settings-category on' : 'settings-category'} onClick={() => switchCategory(id)}>
              <svg viewBox="0 0 16 16" width="15" height="15" fill="none" stroke="currentColor" strokeWidth="1.4" aria-hidden="true">{icons[id]}</svg>
              {translate(`settings.category.${id}`)}
            </button>
          ))}
          <div className="settings-rail-bottom">
            <button type="button" className="settings-restore-all" disabled={restoreAll.busy}
              onClick={() => setRestoreAll({ open: true, busy: false, error: null })}>{translate('settings.restoreAll')}</button>
            {restoreAll.error !== null && !restoreAll.open ? (
              <FailureLine failure={{ key: 'settings.error.restore', error: restoreAll.error }} />
            ) : null}
          </div>
        </nav>
        <section className="settings-content">
          {category === 'system' && (
            <SystemPage settings={settings} language={language} appearance={appearance} busy={busy} restoreNote={note('system')}
              failures={{ login: f('login'), copy: f('copy'), layout: f('layout'), punctuation: f('punctuation'), auto: f('auto'),
                language: f('language'), update: f('update'), appearance: f('appearance') }}
              set={{
                login: (enabled) => withBusy('login', () => invoke('set_launch_at_login', { enabled }).then((s) => { setSettings(s); ok('login'); }, (e: unknown) => fail('login', 'settings.error.launchAtLogin', e))),
                auto: (enabled) => withBusy('auto', () => invoke('set_auto_check_updates', { enabled }).then((s) => { setSettings(s); ok('auto'); }, (e: unknown) => fail('auto', 'settings.error.autoCheck', e))),
                copy: (id) => option('copy', 'settings.error.copyAs', () => invoke('set_copy_as', { id })),
                layout: (id) => option('layout', 'settings.error.textLayout', () => invoke('set_text_layout', { id })),
                punctuation: (id) => option('punctuation', 'settings.error.punctuation', () => invoke('set_punctuation', { id })),
                language: (id) => withBusy('language', () => chooseLanguage(id === 'zh-CN' ? 'zh-CN' : 'en').then(() => ok('language'), (e: unknown) => fail('language', 'settings.error.language', e))),
                appearance: (id) => { try { setAppearance(id); ok('appearance'); } catch (e) { fail('appearance', 'settings.error.appearance', e); } },
                check,
                openPanel: () => panelCall('open_update_panel'),
                restore: () => restore('system'),
              }} />
          )}
          {category === 'shortcuts' && <ShortcutsPage settings={settings} recorder={recorder} restoreNote={note('shortcuts')} onRestore={() => restore('shortcuts')} />}
          {category === 'reference' && <ReferencePage settings={settings} language={language} />}
          {category === 'about' && <AboutPage settings={settings} icon={appIconUrl} />}
        </section>
      </div>
      {panel ? (
        <UpdatePanelView panel={panel} actions={{
          download: () => panelCall('confirm_update_download'),
          install: () => panelCall('confirm_update_install'),
          cancel: () => { invoke('cancel_update_download').catch(() => undefined); },
          dismiss: () => { invoke('dismiss_update_panel').catch(() => undefined); },
        }} />
      ) : null}
      {restoreAll.open ? (
        <UpdateDialog title={translate('settings.restoreAll.title')} body={translate('settings.restoreAll.body')}
          buttons={[
            { text: translate('settings.cancel'), kind: 'secondary', onClick: () => setRestoreAll((r) => ({ ...r, open: false })) },
            { text: translate('settings.restoreAll.confirm'), kind: 'primary', onClick: confirmRestoreAll, disabled: restoreAll.busy },
          ]} />
      ) : null}
    </main>
  );
}
