// The loupe beside the pointer while nothing is committed: one `loupe_pixels`
// question at a time under the loupe token, the colour text in the chosen
// format (kept between captures), and copying that text with C.

import { useRef, useState, type RefObject } from 'react';
import { invoke } from '../../runtime/bridge';
import type { PageMessage } from '../../runtime/i18n';
import type { Point, Size } from './geometry';
import { colourText, nextColourFormat, picturePixel, placeLoupe, readCells, type ColourFormat, type LoupeData } from './loupe';
import { screenArea } from './stageWindow';
import { captureErrorMessage } from './texts';
import type { GestureHold } from './useGesture';
import { useStateRef } from './useStateRef';

export interface LoupeOptions {
  stage: RefObject<HTMLDivElement | null>;
  gesture: GestureHold;
  /** The picture's own size, which maps a stage point to a picture pixel. */
  picture(): Size;
  showError(message: PageMessage): void;
}

export interface LoupeHold {
  data: LoupeData | null;
  /** The colour text shown (empty once committed or without a colour). */
  text: string;
  /** Whether the shown text is the one just copied. */
  copied: boolean;
  update(point: Point): void;
  copyColour(): Promise<void>;
  switchFormat(): void;
  /** A commit: the loupe goes until the next capture. */
  clear(): void;
  /** A new capture: no loupe until the pointer moves again, and older replies are dropped. */
  reset(): void;
}

export function useLoupe({ stage, gesture, picture, showError }: LoupeOptions): LoupeHold {
  const [data, dataNow, setData] = useStateRef<LoupeData | null>(null);
  const [format, setFormat] = useState<ColourFormat>('hex');
  const [copiedColour, setCopiedColour] = useState<string | null>(null);
  const token = useRef(0);
  const busy = useRef(false);

  // The "copied" note belongs to one colour, so another colour clears it.
  const setLoupe = (next: LoupeData | null): void => {
    const previous = dataNow();
    if (!previous || !next || previous.r !== next.r || previous.g !== next.g || previous.b !== next.b) {
      setCopiedColour(null);
    }
    setData(next);
  };

  const update = (point: Point): void => {
    const element = stage.current;
    if (busy.current || !element) return;
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return;
    const pixel = picturePixel(point, { width: element.offsetWidth, height: element.offsetHeight }, picture());
    if (!pixel) return;
    const spot = placeLoupe(point, screenArea());
    busy.current = true;
    const asked = token.current;
    invoke('loupe_pixels', pixel)
      .then(
        (reply) => {
          if (asked !== token.current || gesture.current().committed) return;
          const cells = readCells(reply?.cells);
          setLoupe(cells ? { left: spot.x, top: spot.y, r: reply.r, g: reply.g, b: reply.b, cells } : null);
        },
        () => {
          if (asked === token.current) setLoupe(null);
        },
      )
      .finally(() => {
        if (asked === token.current) busy.current = false;
      });
  };

  const colourNow = (): string =>
    data && !gesture.current().committed ? colourText(data.r, data.g, data.b, format) : '';
  const text = colourNow();

  const copyColour = async (): Promise<void> => {
    const text = colourNow();
    if (text === '') {
      showError(captureErrorMessage('error.no.color', ''));
      return;
    }
    try {
      const written = await invoke('copy_color', { text });
      setCopiedColour(typeof written === 'string' ? written : null);
    } catch (failure) {
      setCopiedColour(null);
      showError(captureErrorMessage('error.copyColor', failure));
    }
  };

  return {
    data,
    text,
    copied: copiedColour !== null && copiedColour === text,
    update,
    copyColour,
    switchFormat: () => setFormat(nextColourFormat),
    clear: () => setLoupe(null),
    reset() {
      token.current += 1;
      busy.current = false;
      setLoupe(null);
    },
  };
}
