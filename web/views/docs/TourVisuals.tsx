// The pictures of the tour pages: the introduction scene and the two demos, each drawn for the frame
// the player gives it. Transitions come from the style sheet, which sets them to 0 s for reduced motion.

import type { ReactElement } from 'react';
import { appIconUrl } from '../../shell/app-icon';
import { CaptureIcon, PencilIcon, PinIcon, TrayGlyph } from './TourIcons';
import { tourText } from './tourTexts';
import { captureToolbarPicture } from './media/captureToolbar';

export function TourIntroVisual(): ReactElement {
  return (
    <div className="ob-visual">
      <div className="ob-intro">
        <div className="ob-mock-window">
          <div className="ob-mock-bar">
            <i /> <i /> <i />
          </div>
          <div className="ob-mock-line" style={{ width: '100%' }} />
          <div className="ob-mock-line" style={{ width: '78%' }} />
          <div className="ob-mock-line" style={{ width: '55%' }} />
        </div>
        <div className="ob-mock-pin">
          <div className="ob-mock-mark" />
          <div className="ob-mock-pin-tools">
            <i /> <i /> <i />
          </div>
          <div className="ob-mock-cross" />
        </div>
      </div>
      <div className="ob-tags">
        <span className="ob-tag"><CaptureIcon />{tourText('page1.tag.capture')}</span>
        <span className="ob-tag"><PinIcon />{tourText('page1.tag.pin')}</span>
        <span className="ob-tag"><PencilIcon />{tourText('page1.tag.mark')}</span>
      </div>
    </div>
  );
}

interface Selection {
  x: number;
  y: number;
  width: number;
  height: number;
  label: string;
}

function SelectionBox({ selection, shown }: { selection: Selection; shown: boolean }): ReactElement {
  const { x, y, width, height, label } = selection;
  return (
    <div className={`ob-selection${shown ? ' on' : ''}`} style={{ left: x, top: y, width, height }}>
      <span className="ob-size">{label}</span>
    </div>
  );
}

function DeskWindows(): ReactElement {
  return (
    <>
      <div className="ob-desk-window" style={{ left: 40, top: 24, width: 260, height: 130 }} />
      <div className="ob-desk-window" style={{ left: 330, top: 60, width: 250, height: 110 }} />
    </>
  );
}

export function ShortcutDemo({ frame, keys }: { frame: number; keys: readonly string[] }): ReactElement {
  const selection: Selection =
    frame >= 2
      ? { x: 86, y: 44, width: 430, height: 130, label: '430 × 130' }
      : { x: 86, y: 44, width: 300, height: 104, label: '300 × 104' };
  return (
    <div className={`ob-stage f${frame}`}>
      <DeskWindows />
      <SelectionBox selection={selection} shown={frame >= 1} />
      <div className="ob-demo-key">{keys.join('+')}</div>
      {/* The toolbar as the capture overlay really draws it, cut from a picture of its screen. */}
      <img className="ob-demo-toolbar" src={captureToolbarPicture} alt="" style={{ left: 216, top: 180 }} />
      <div className="ob-cursor" style={{ left: 386, top: 148 }} />
    </div>
  );
}

export const TOUR_MENU_ROWS = ['menu.capture', 'menu.pin', null, 'menu.settings', 'menu.guide', null, 'menu.quit'] as const;

function TrayPanel(): ReactElement {
  return (
    <div className="ob-panel">
      <span className="ob-panel-start" />
      <img className="ob-panel-app running" src={appIconUrl} alt="" />
      <span className="ob-panel-app other" />
      <span className="ob-panel-tray">
        <span className="ob-panel-more">∧</span>
        <span className="ob-tray-icon"><TrayGlyph /></span>
        <span className="ob-clock">
          <span>9:41</span>
          <span>10/24/2026</span>
        </span>
      </span>
    </div>
  );
}

export function MenuDemo({ frame }: { frame: number }): ReactElement {
  return (
    <div className={`ob-stage ob-menu-stage f${frame}`}>
      <DeskWindows />
      <SelectionBox selection={{ x: 86, y: 52, width: 430, height: 96, label: '430 × 96' }} shown={frame >= 2} />
      <div className="ob-menu">
        {TOUR_MENU_ROWS.map((key, index) =>
          key === null ? (
            <hr key={index} />
          ) : (
            <div key={index} className={`ob-menu-row${key === 'menu.capture' ? ' first' : ''}`}>
              {tourText(key)}
            </div>
          ),
        )}
      </div>
      <div className="ob-tray-ring" />
      <TrayPanel />
    </div>
  );
}
