// The one typed map of host commands the page calls: name, named arguments
// (camelCase keys, as the host's dispatcher reads them) and reply. A command
// without arguments has `args: void`. Byte replies are typed `ArrayBuffer`.
// Each view adds the commands it calls here, next to their reply types.

import type { Language } from './i18n';

export interface LanguageChoice {
  id: string;
  label: string;
}

/** Reply of `get_language` and `set_language`; the page reads only `language`. */
export interface LanguageState {
  language: string;
  choices: LanguageChoice[];
  chosen: boolean;
}

export interface CommandMap {
  get_language: { args: void; reply: LanguageState };
  set_language: { args: { id: Language }; reply: LanguageState };
}

export type CommandName = keyof CommandMap;
export type CommandArgs<K extends CommandName> = CommandMap[K]['args'];
export type CommandReply<K extends CommandName> = CommandMap[K]['reply'];
