// The window labels of the program, in one table for the page. The host names
// each window by its label; the page reads its own label to pick its view.
// Windows made once have a fixed label; windows made one per item (a pin and
// its handle, edge tab and tips) are named by a prefix and the item's id.

export const windowLabels = {
  capture: 'capture',
  longEdit: 'long-edit',
  notice: 'notice',
  hint: 'hint',
  closeAll: 'close-all',
  settings: 'settings',
  doc: 'doc',
  userGuide: 'user-guide',
  onboarding: 'onboarding',
} as const;

export const windowLabelPrefixes = {
  handle: 'handle-',
  edge: 'edge-',
  tips: 'tips-',
  pin: 'pin-',
} as const;

export type WindowLabel = (typeof windowLabels)[keyof typeof windowLabels];
export type WindowLabelPrefix = (typeof windowLabelPrefixes)[keyof typeof windowLabelPrefixes];
