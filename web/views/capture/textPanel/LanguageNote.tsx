// The language note (which recognition languages are missing, or that
// recognition cannot run) and the card that tells how to install them.

import type { ReactElement } from 'react';
import type { Point } from '../geometry';
import { captureText } from '../texts';
import { joinNames, languageEntries, languagesBlocked, type OcrLanguages } from './recognitionLogic';

function names(list: readonly string[]): string {
  return joinNames(list, captureText('ocr.names.sep'), captureText('ocr.names.and'));
}

export function noteText(languages: OcrLanguages): string {
  if (languagesBlocked(languages)) return `${captureText('ocr.lang.blocked')} · ${captureText('ocr.lang.blocked.off')}`;
  const missing = languageEntries(languages.missing, true).map((entry) => entry.name);
  const available = languageEntries(languages.missing, false).map((entry) => entry.name);
  const parts = [captureText(missing.length === 1 ? 'ocr.lang.missing.one' : 'ocr.lang.missing.many', { names: names(missing) })];
  if (available.length > 0) {
    parts.push(captureText(available.length === 1 ? 'ocr.lang.available.one' : 'ocr.lang.available.many', { names: names(available) }));
  }
  return parts.join(' · ');
}

export function LanguageNote({
  languages,
  at,
  checking,
  loading,
  onInstall,
  onCheck,
}: {
  languages: OcrLanguages;
  at: Point;
  checking: boolean;
  loading: boolean;
  onInstall(): void;
  onCheck(): void;
}): ReactElement {
  return (
    <div className="hint-chip long-note mic-note" role="status" style={{ left: at.x, top: at.y }}>
      <span>{noteText(languages)}</span>
      {languages.error === '' ? (
        <button type="button" onClick={onInstall}>
          {captureText('ocr.lang.install')}
        </button>
      ) : null}
      <button type="button" disabled={checking || loading} onClick={onCheck}>
        {captureText('ocr.lang.check')}
      </button>
    </div>
  );
}

export function InstallCard({ languages, at, onOpen, onClose }: { languages: OcrLanguages; at: Point; onOpen(): void; onClose(): void }): ReactElement {
  const all = languages.missing.length >= 4;
  const packs = all ? languageEntries([], false) : languageEntries(languages.missing, true);
  return (
    <div className="ocr-card" role="dialog" aria-label={captureText('ocr.card.title')} style={{ left: at.x, top: at.y }}>
      <div className="ocr-card-title">{captureText('ocr.card.title')}</div>
      <div className="ocr-card-text">{captureText(all ? 'ocr.card.all' : 'ocr.card.some', { names: names(packs.map((p) => p.pack)) })}</div>
      <div className="ocr-card-buttons">
        <button type="button" className="accent" onClick={onOpen}>
          {captureText('ocr.card.open')}
        </button>
        <button type="button" onClick={onClose}>
          {captureText('ocr.card.close')}
        </button>
      </div>
    </div>
  );
}
