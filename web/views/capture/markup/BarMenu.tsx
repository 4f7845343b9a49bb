// A drop-down of a tool's option bar: open while it is the editor's open menu, its trigger toggling it.

import type { ReactElement } from 'react';
import type { BarContext } from './barContext';
import { Combo, type ComboProps } from './Controls';
import type { ToolOptions } from './types';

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

/** The options whose values are names a menu can list. */
type NamedOption = { [K in keyof ToolOptions]: ToolOptions[K] extends string ? K : never }[keyof ToolOptions];

/** A bar menu showing one tool option, whose pick sets that option and nothing else. */
export function OptionMenu<K extends NamedOption>({
  option,
  ...menu
}: Omit<BarMenuProps<ToolOptions[K]>, 'value' | 'onPick' | 'pickCloses'> & { option: K }): ReactElement {
  return (
    <BarMenu<ToolOptions[K]>
      {...menu}
      value={menu.bar.state.options[option]}
      onPick={(value) => menu.bar.editor.setOptions({ [option]: value } as Partial<ToolOptions>)}
    />
  );
}
