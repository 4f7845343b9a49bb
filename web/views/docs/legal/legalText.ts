// The legal texts' own format: a header block of "Name: value" lines, an empty line, then the body.
// Also the paragraph split the document window uses to lay a body out.

export interface LegalHeader {
  document?: string;
  version?: string;
  effective?: string;
  language?: string;
  regions?: string;
  contact?: string;
}

export interface LegalText {
  header: LegalHeader;
  body: string;
}

export const HEADER_KEYS: Readonly<Record<string, keyof LegalHeader>> = {
  Document: 'document',
  Version: 'version',
  Effective: 'effective',
  Language: 'language',
  Regions: 'regions',
  Contact: 'contact',
};

function readHeaderLine(line: string, header: LegalHeader): void {
  const colon = line.indexOf(':');
  if (colon < 0) return;
  const name = line.slice(0, colon).trim();
  // Own properties only, so a line named "constructor" is an unknown name like any other.
  if (!Object.prototype.hasOwnProperty.call(HEADER_KEYS, name)) return;
  header[HEADER_KEYS[name]!] = line.slice(colon + 1).trim();
}

/** Reads one text. Without an empty line the whole text is header and the body is empty. */
export function parse_legal_text(source: string): LegalText {
  const lines = source.replace(/\r\n/g, '\n').split('\n');
  const header: LegalHeader = {};
  const end = lines.findIndex((line) => line.trim() === '');
  const headerLines = end < 0 ? lines : lines.slice(0, end);
  for (const line of headerLines) readHeaderLine(line, header);
  const body = end < 0 ? '' : lines.slice(end + 1).join('\n').trim();
  return { header, body };
}

/** The codes of a Regions header: split at ASCII or full-width commas and semicolons, blanks dropped. */
export function split_regions(regions: string | undefined): string[] {
  if (regions === undefined) return [];
  return regions
    .split(/[,，;；]/)
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

const datePattern = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A calendar date written as four-digit year, month and day joined by hyphens, and one that exists. */
export function is_valid_date(text: unknown): text is string {
  if (typeof text !== 'string') return false;
  const match = datePattern.exec(text);
  if (!match) return false;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/** The UTC calendar date of a moment, in the form the review records use. */
export function utc_date_text(now: Date): string {
  return now.toISOString().slice(0, 10);
}

/**
 * The paragraphs of a document body: line ends normalised, split at every run of two or more line
 * feeds, trailing spaces and tabs removed from each line, each part trimmed, empty parts dropped.
 */
export function split_paragraphs(body: string): string[] {
  return body
    .replace(/\r\n/g, '\n')
    .split(/\n{2,}/)
    .map((part) =>
      part
        .split('\n')
        .map((line) => line.replace(/[ \t]+$/, ''))
        .join('\n')
        .trim(),
    )
    .filter((part) => part !== '');
}
