// The page root: every window loads the same page, and the window's label
// decides which view it shows. This table is the one place that choice is
// made; the labels themselves come from the runtime's label table.

import type { ReactElement } from 'react';
import { currentLabel, inHost } from '../runtime/bridge';
import { windowLabelPrefixes, windowLabels, type WindowLabel, type WindowLabelPrefix } from '../runtime/labels';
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

interface LabelRule {
  /** Compared with the whole label, case-sensitively. */
  exact?: WindowLabel;
  /** Tested with starts-with, case-sensitively. */
  prefix?: WindowLabelPrefix;
  render: () => ReactElement;
}

// Tested in order; exact labels come before the prefixes.
const labelRules: readonly LabelRule[] = [
  {
    exact: windowLabels.capture,
    render: () => (
      <CaptureErrorBoundary>
        <CaptureView />
      </CaptureErrorBoundary>
    ),
  },
  { exact: windowLabels.longEdit, render: () => <CaptureView editor /> },
  { exact: windowLabels.notice, render: () => <NoticeView /> },
  { exact: windowLabels.hint, render: () => <HintView /> },
  { exact: windowLabels.closeAll, render: () => <CloseAllView /> },
  { exact: windowLabels.settings, render: () => <SettingsView /> },
  { exact: windowLabels.doc, render: () => <DocView /> },
  { exact: windowLabels.userGuide, render: () => <UserGuideView /> },
  { exact: windowLabels.onboarding, render: () => <TourView /> },
  { prefix: windowLabelPrefixes.handle, render: () => <HandleView /> },
  { prefix: windowLabelPrefixes.edge, render: () => <EdgeTabView /> },
  { prefix: windowLabelPrefixes.tips, render: () => <TipsView /> },
  { prefix: windowLabelPrefixes.pin, render: () => <PinView /> },
];

function matches(rule: LabelRule, label: string): boolean {
  if (rule.exact !== undefined) return label === rule.exact;
  return rule.prefix !== undefined && label.startsWith(rule.prefix);
}

/** The view for a window label, or null for a label no view owns (the page stays empty). */
export function viewForLabel(label: string): ReactElement | null {
  const rule = labelRules.find((candidate) => matches(candidate, label));
  return rule ? rule.render() : null;
}

export function ViewRoot(): ReactElement | null {
  // Hooks first, on every render, so their order never changes.
  useLanguageSync();
  useAppearanceSync();
  if (!inHost()) return <BrowserPreview />;
  return viewForLabel(currentLabel());
}
