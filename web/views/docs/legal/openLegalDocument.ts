// Asks the host to show one legal document in the document window.

import { invoke } from '../../../runtime/bridge';
import { currentLanguage, messageFromError, type PageMessage } from '../../../runtime/i18n';
import { documentsText } from '../docTexts';
import { find_legal_entry, type LegalDocument, type LegalEntry } from './legalDocuments';

export type DocSource = 'settings' | 'onboarding';

/** Null when shown (or when there is no text to show), else the message to put under the list. */
export async function open_legal_document(
  entries: readonly LegalEntry[],
  document: LegalDocument,
  from: DocSource,
): Promise<PageMessage | null> {
  const entry = find_legal_entry(entries, document, currentLanguage());
  if (!entry) return null;
  try {
    await invoke('open_doc', {
      request: {
        id: entry.id,
        from,
        title: documentsText(entry.id),
        lang: entry.lang,
        region: entry.region,
        version: entry.version,
        effective: entry.effective,
        body: entry.body,
      },
    });
    return null;
  } catch (error) {
    return messageFromError('documents.openFailed', error);
  }
}
