// The list of legal documents in the settings window's About page and on the tour's last page. A row
// is a button only while its document may be offered; a click asks the host to open it, and only the
// answer to the latest click is shown.

import { useRef, useState, type ReactElement } from 'react';
import type { PageMessage } from '../../runtime/i18n';
import { useLanguage } from '../../runtime/language';
import { documentsText } from './docTexts';
import { legalDocuments, legalToday } from './legal/legalClock';
import { find_legal_entry, is_legal_available, LEGAL_LIST, type LegalDocument } from './legal/legalDocuments';
import { open_legal_document, type DocSource } from './legal/openLegalDocument';
import './docs.css';

interface RowProps {
  document: LegalDocument;
  rowClass: string;
  available: boolean;
  onOpen: (document: LegalDocument) => void;
}

function LegalRow({ document, rowClass, available, onOpen }: RowProps): ReactElement {
  const label = documentsText(document);
  if (!available) return <div className={rowClass}>{label}</div>;
  return (
    <button type="button" className={`${rowClass} on`} onClick={() => onOpen(document)}>
      <span>{label}</span>
      <span className="legal-arrow" aria-hidden="true">
        ↗
      </span>
    </button>
  );
}

function useLegalOpener(from: DocSource): [PageMessage | null, (document: LegalDocument) => void] {
  const [error, setError] = useState<PageMessage | null>(null);
  const requests = useRef(0);
  const open = (document: LegalDocument): void => {
    requests.current += 1;
    const request = requests.current;
    void open_legal_document(legalDocuments(), document, from).then((result) => {
      if (requests.current === request) setError(result);
    });
  };
  return [error, open];
}

export function LegalList({ from }: { from: DocSource }): ReactElement {
  const language = useLanguage();
  const [error, open] = useLegalOpener(from);
  const today = legalToday();
  const available = (document: LegalDocument): boolean =>
    is_legal_available(find_legal_entry(legalDocuments(), document, language), today);

  if (from === 'settings') {
    return (
      <div className="about-legal">
        {LEGAL_LIST.map((document) => (
          <LegalRow key={document} document={document} rowClass="about-legal-row" available={available(document)} onOpen={open} />
        ))}
        {error && <p className="settings-error">{error.text}</p>}
        {error && error.detail !== '' && <p className="settings-note">{error.detail}</p>}
      </div>
    );
  }
  return (
    <>
      <ul className="ob-legal">
        {LEGAL_LIST.map((document) => (
          <li key={document}>
            <LegalRow document={document} rowClass="ob-legal-row" available={available(document)} onOpen={open} />
          </li>
        ))}
      </ul>
      {error && (
        <p className="ob-note">
          {error.text}
          {error.detail !== '' && (
            <>
              <br />
              {error.detail}
            </>
          )}
        </p>
      )}
    </>
  );
}
