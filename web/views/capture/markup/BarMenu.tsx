// A drop-down of a tool's option bar: open while it is the editor's open menu, its trigger toggling it.

import type { ReactElement } from 'react';
import { Combo, type ComboProps } from './Controls';
import type { BarContext } from './OptionBar';

export interface BarMenuProps<T extends string> extends Omit<ComboProps<T>, 'open' | 'up' | 'onToggle'> {
  bar: BarContext;
  /** The room the open menu needs, which decides whether it opens upward. */
  need: number;
  /**
   * The pick's handler closes the menu itself, at its own moment (after ending a text edit, say);
   * otherwise the menu closes before the handler runs.
   */
  pickCloses?: boolean;
}

export function BarMenu<T extends string>({ bar, need, pickCloses = false, onPick, ...combo }: BarMenuProps<T>): ReactElement {
  return (
    <Combo
      {...combo}
      open={bar.state.openMenu === combo.name}
      up={bar.up(need)}
      onToggle={() => bar.editor.toggleMenu(combo.name)}
      onPick={(value: T) => {
        if (!pickCloses) bar.editor.setOpenMenu(null);
        onPick(value);
      }}
    />
  );
}
