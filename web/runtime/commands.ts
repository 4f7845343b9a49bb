// The page's side of the host commands. What each command takes and what it answers come from the
// host's table (contract.gen.ts, generated from it and checked by a test), and `invoke` is typed from
// there: a command the host does not have, an argument it does not read or a reply read as something
// the host does not send stops the build. The shapes of the replies are the host's, re-exported here.

import type { HostCommands } from './contract.gen';

export type {
  AppInfo,
  CaptureCaps,
  ClockProbeReply,
  DocRecord,
  ElementChainReply,
  HostRect,
  LanguageState,
  LoupeSample,
  ModifierState,
  OcrLanguages,
  PinnedCapture,
  PinSize,
  PinSourceReply,
  RecognizedLine,
  RecordingStatus,
  RecordingStop,
  RestoreReply,
  SettingChoice,
  SettingsState,
  ShortcutRow,
  SpanReply,
  TrimRange,
  UpdatePanel,
} from './contract.gen';

export type CommandName = keyof HostCommands;
/** The arguments the host reads, as its table lists them. */
export type CommandArgs<K extends CommandName> = HostCommands[K]['args'];
/** The reply as the host's table declares it: an ArrayBuffer for a byte answer. */
export type CommandReply<K extends CommandName> = HostCommands[K]['reply'];

/** The commands that read no arguments: they may be called without any. */
export type CommandWithoutArgs = {
  [K in CommandName]: Record<string, never> extends CommandArgs<K> ? K : never;
}[CommandName];

/**
 * A host call handed to code that tests drive with a fake host (the mark-up editor, the recording's
 * streams): typed by the host's table like `invoke`, arguments and reply.
 */
export type HostSend = <K extends CommandName>(command: K, args: CommandArgs<K>) => Promise<CommandReply<K>>;
