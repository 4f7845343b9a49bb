// The page root: every window loads the same page, and the window's label
// decides which view it shows. The labels come from the host's table
// (runtime/contract.gen.ts); `views` is the one place each gets its view.

import type { ReactElement } from 'react';
import { currentLabel, inHost } from '../runtime/bridge';
import { windowLabels, type WindowStem } from '../runtime/contract.gen';
import { useAppearanceSync } from '../runtime/appearance';
import { useLanguageSync } from '../runtime/language';
import { CaptureErrorBoundary } from '../views/capture/CaptureErrorBoundary';
import { CaptureView } from '../views/capture/CaptureView';
import { HintView } from '../views/capture/HintView';
import { NoticeView } from '../views/capture/NoticeView';
import { DocView } from '../views/docs/DocView';
import { TourView } from '../views/docs/TourView';
import { UserGuideView } from '../views/docs/UserGuideView';
import { CloseAllView } from '../views/pins/CloseAllView';
import { EdgeTabView } from '../views/pins/EdgeTabView';
import { HandleView } from '../views/pins/HandleView';
import { PinView } from '../views/pins/PinView';
import { TipsView } from '../views/pins/TipsView';
import { SettingsView } from '../views/settings/SettingsView';
import { BrowserPreview } from './BrowserPreview';

// The view of each window the host's label table names; a window added there
// without a view here stops the build.
const views: Record<WindowStem, () => ReactElement> = {
  capture: () => (
    <CaptureErrorBoundary>
      <CaptureView />
    </CaptureErrorBoundary>
  ),
  'long-edit': () => <CaptureView editor />,
  notice: () => <NoticeView />,
  hint: () => <HintView />,
  'close-all': () => <CloseAllView />,
  settings: () => <SettingsView />,
  doc: () => <DocView />,
  'user-guide': () => <UserGuideView />,
  onboarding: () => <TourView />,
  handle: () => <HandleView />,
  edge: () => <EdgeTabView />,
  tips: () => <TipsView />,
  pin: () => <PinView />,
};

/** A single window's label is compared whole; a family's member is the stem, a hyphen and more. */
function matches(entry: (typeof windowLabels)[number], label: string): boolean {
  return entry.family ? label.startsWith(`${entry.stem}-`) : label === entry.stem;
}

/** The view for a window label, or null for a label no view owns (the page stays empty). */
export function viewForLabel(label: string): ReactElement | null {
  const entry = windowLabels.find((candidate) => matches(candidate, label));
  return entry ? views[entry.stem]() : null;
}

export function ViewRoot(): ReactElement | null {
  // Hooks first, on every render, so their order never changes.
  useLanguageSync();
  useAppearanceSync();
  if (!inHost()) return <BrowserPreview />;
  return viewForLabel(currentLabel());
}
