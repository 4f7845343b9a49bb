// How the page names keyboard keys and key combinations. The names are fixed
// when the page loads; on anything but a Mac-like platform they are words.

/** True when the platform text (or the user agent, when that is empty) names a Mac-like device. */
export function detectMac(platform: string, userAgent: string): boolean {
  const source = platform !== '' ? platform : userAgent;
  return /mac|iphone|ipad/i.test(source);
}

export const isMac: boolean =
  typeof navigator !== 'undefined' && detectMac(navigator.platform ?? '', navigator.userAgent ?? '');

export const primaryKeyLabel = isMac ? '\u2318' : 'Ctrl';
export const altKeyLabel = isMac ? '\u2325' : 'Alt';
export const shiftKeyLabel = isMac ? '\u21E7' : 'Shift';
export const backspaceKeyLabel = isMac ? '\u232B' : 'Backspace';
export const keyJoiner = isMac ? '' : '+';
const controlKeyLabel = isMac ? '\u2303' : 'Ctrl';

export function joinKeys(names: readonly string[]): string {
  return names.join(keyJoiner);
}

// The host's fixed click-through exit key. The X server keeps Ctrl+Alt+F-keys for switching virtual
// terminals, so the key holds Shift in place of Alt.
export const clickThroughKeyLabel = isMac ? 'F4' : joinKeys(['Ctrl', 'Shift', 'F4']);

/** The display name of one token of a binding text such as "CmdOrCtrl" or "f4". */
export function keyLabel(token: string): string {
  const trimmed = token.trim();
  switch (trimmed.toLowerCase()) {
    case 'cmd':
    case 'command':
    case 'cmdorctrl':
    case 'commandorcontrol':
      return primaryKeyLabel;
    case 'ctrl':
    case 'control':
      return controlKeyLabel;
    case 'alt':
    case 'option':
      return altKeyLabel;
    case 'shift':
      return shiftKeyLabel;
    default:
      return trimmed.toUpperCase();
  }
}

/**
 * The key caps of a binding text. Splitting at "+" means a binding whose key
 * is the plus sign itself cannot be shown; its empty pieces are dropped.
 */
export function bindingLabels(binding: string): string[] {
  return binding
    .trim()
    .split('+')
    .filter((piece) => piece !== '')
    .map(keyLabel);
}
