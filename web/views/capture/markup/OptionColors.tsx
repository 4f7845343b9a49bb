// A bar's colour row bound to one tool option: a pick sets the option, then restyles the chosen mark.

import type { ReactElement } from 'react';
import type { BarContext } from './barContext';
import { ColorGroup, type ColorGroupProps } from './Controls';

type ColorOption = 'shapeColor' | 'penColor' | 'textColor' | 'watermarkColor';

export interface OptionColorsProps {
  bar: BarContext;
  option: ColorOption;
  colors: ColorGroupProps['colors'];
  /** Gives the chosen mark the picked colour (each tool restyles its own kind of mark). */
  restyle(color: string): void;
}

export function OptionColors({ bar, option, colors, restyle }: OptionColorsProps): ReactElement {
  return (
    <ColorGroup
      colors={colors}
      selected={bar.state.options[option]}
      onPick={(color) => {
        bar.editor.setOptions({ [option]: color });
        restyle(color);
      }}
    />
  );
}
