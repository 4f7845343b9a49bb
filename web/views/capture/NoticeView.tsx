// Placeholder until the capture subsystem builds this view; it only names its window.

import type { ReactElement } from 'react';
import { ViewPlaceholder } from '../ViewPlaceholder';

export function NoticeView(): ReactElement {
  return <ViewPlaceholder view="NoticeView" />;
}
