// Placeholder until the settings subsystem builds this view; it only names its window.

import type { ReactElement } from 'react';
import { ViewPlaceholder } from '../ViewPlaceholder';

export function SettingsView(): ReactElement {
  return <ViewPlaceholder view="SettingsView" />;
}
