// The note a restore leaves: "Restored.", the items that did not reset in the page language, or the
// host's error beneath a general sentence.

import { translate } from '../../runtime/i18n';
import { actionName } from './texts';

const notResetPrefix = 'Some items did not reset: ';

const optionKeys: Readonly<Record<string, string>> = {
  'Launch at login': 'settings.system.launchAtLogin',
  'Screenshot copy format': 'settings.system.copyAs',
  'Text layout': 'settings.system.textLayout',
  Punctuation: 'settings.system.punctuation',
  'Automatically Check for Updates': 'settings.system.autoCheck',
};

function itemText(label: string): string {
  const key = Object.hasOwn(optionKeys, label) ? optionKeys[label] : undefined;
  if (key !== undefined) return translate(key);
  if (label.endsWith(' shortcut')) {
    return translate('settings.shortcut.aria', { name: actionName(label.slice(0, -' shortcut'.length)) });
  }
  return label;
}

export function describeRestoreResult(raw: string | null): string {
  if (raw === null) return translate('settings.restored');
  if (raw.startsWith(notResetPrefix) && raw.endsWith('.')) {
    const items = raw.slice(notResetPrefix.length, -1).split(', ').map(itemText);
    return translate('settings.restore.note', { items: items.join(translate('settings.restore.sep')) });
  }
  return `${translate('settings.error.restore')} ${raw}`;
}
