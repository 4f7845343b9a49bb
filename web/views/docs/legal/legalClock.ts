// "Today" for the legal documents, from a clock that tests can replace: the reviews expire on a fixed
// day, and no check may start failing just because the calendar moved on.

import { build_legal_documents, type LegalEntry } from './legalDocuments';
import { utc_date_text } from './legalText';

let clock: () => Date = () => new Date();
let loaded: LegalEntry[] | null = null;

/** Replaces the clock; the documents are reviewed again on next use, as on a fresh page load. */
export function setLegalClock(next: () => Date): void {
  clock = next;
  loaded = null;
}

export function legalToday(): string {
  return utc_date_text(clock());
}

/** The page's legal documents, reviewed once per page load. */
export function legalDocuments(): readonly LegalEntry[] {
  loaded ??= build_legal_documents(legalToday());
  return loaded;
}
