// The page's names for the window labels. The labels themselves are the
// host's (runtime/contract.gen.ts, generated from its label table): a name
// here that the host's table does not hold stops the build. Windows made once
// have a fixed label; windows made one per item (a pin and its handle, edge
// tab and tips) are named by a prefix and the item's id.

import { windowLabels as hostLabels } from './contract.gen';

type HostEntry = (typeof hostLabels)[number];
type SingleStem = Extract<HostEntry, { family: false }>['stem'];
type FamilyStem = Extract<HostEntry, { family: true }>['stem'];

const single = <S extends SingleStem>(stem: S): S => stem;
const family = <S extends FamilyStem>(stem: S): `${S}-` => `${stem}-`;

export const windowLabels = {
  capture: single('capture'),
  longEdit: single('long-edit'),
  notice: single('notice'),
  hint: single('hint'),
  closeAll: single('close-all'),
  settings: single('settings'),
  doc: single('doc'),
  userGuide: single('user-guide'),
  onboarding: single('onboarding'),
} as const;

export const windowLabelPrefixes = {
  handle: family('handle'),
  edge: family('edge'),
  tips: family('tips'),
  pin: family('pin'),
} as const;

export type WindowLabel = (typeof windowLabels)[keyof typeof windowLabels];
export type WindowLabelPrefix = (typeof windowLabelPrefixes)[keyof typeof windowLabelPrefixes];
