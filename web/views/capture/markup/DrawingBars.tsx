// The option bars of the drawing tools: shapes, pens, erasing and lines.

import type { ReactElement } from 'react';
import { captureText } from '../texts';
import type { BarContext } from './barContext';
import { BarMenu, OptionMenu } from './BarMenu';
import { ColorGroup, Gap, IconButton, RangeControl } from './Controls';
import { OptionColors } from './OptionColors';
import { palettes, valueLists } from './palettes';
import { FillChip, HeadSample, LineSample } from './Samples';
import type { FillStyle, HeadKind, LineStyle, PenKind } from './types';
import { normalizeBrush } from './values';

function Thickness({ bar, disabled = false }: { bar: BarContext; disabled?: boolean }): ReactElement {
  const { restyler, editor } = bar;
  return (
    <RangeControl
      label={captureText('menu.thickness')}
      numberLabel={captureText('menu.thickness.px')}
      min={1}
      max={50}
      value={bar.state.options.stroke}
      disabled={disabled}
      onRange={(value) => restyler.setStrokeWidth(value)}
      onNumber={(value) => restyler.setStrokeWidth(Number(value))}
      onCommit={() => editor.runPendingRestyle()}
      onWheel={(step) => restyler.setStrokeWidth(bar.state.options.stroke + step)}
    />
  );
}

function LineStylePicker({ bar, value, onPick }: { bar: BarContext; value: LineStyle; onPick(line: LineStyle): void }): ReactElement {
  return (
    <BarMenu
      bar={bar}
      name="line"
      label={captureText('line.label')}
      entries={valueLists.line}
      value={value}
      need={230}
      onPick={onPick}
      sample={(line) => <LineSample line={line} />}
    />
  );
}

export function ShapeBar({ bar }: { bar: BarContext }): ReactElement {
  const { editor, restyler } = bar;
  const o = bar.state.options;
  const chooseKind = (kind: 'rect' | 'ellipse'): void => {
    editor.setOptions({ shapeKind: kind });
    const mark = editor.selected();
    if (mark?.kind === 'shape' && !mark.marker && (kind === 'rect') !== (mark.shape === 'rect')) {
      restyler.restyleShape(kind === 'rect' ? { shape: 'rect', radius: o.radius } : { shape: 'ellipse', radius: 0 });
    }
  };
  return (
    <>
      <IconButton icon="rect" label={captureText('shape.rect')} pressed={o.shapeKind === 'rect'} onClick={() => chooseKind('rect')} />
      <IconButton
        icon="ellipse"
        label={captureText('shape.ellipse')}
        title={captureText('shape.ellipse.title', { key: 'Shift' })}
        pressed={o.shapeKind === 'ellipse'}
        onClick={() => chooseKind('ellipse')}
      />
      <Gap />
      <OptionColors bar={bar} option="shapeColor" colors={palettes.main} restyle={(color) => restyler.restyleShape({ color })} />
      <Gap />
      <LineStylePicker
        bar={bar}
        value={o.shapeLine}
        onPick={(line) => {
          editor.setOptions({ shapeLine: line });
          restyler.restyleShape({ line });
        }}
      />
      <Thickness bar={bar} />
      <RangeControl
        label={captureText('menu.radius')}
        numberLabel={captureText('menu.radius.px')}
        min={0}
        max={90}
        value={o.radius}
        disabled={!restyler.radiusEnabled()}
        onRange={(value) => restyler.setCornerRadius(value)}
        onNumber={(value) => restyler.setCornerRadius(Number(value))}
        onCommit={() => editor.runPendingRestyle()}
        onWheel={(step) => restyler.setCornerRadius(o.radius + step)}
      />
      <BarMenu
        bar={bar}
        name="fill"
        label={captureText('fill.label')}
        entries={valueLists.fill}
        value={o.shapeFill}
        need={230}
        onPick={(fill: FillStyle) => {
          editor.setOptions({ shapeFill: fill });
          restyler.restyleShape({ fill });
        }}
        sample={(fill) => <FillChip fill={fill} color={o.shapeColor} />}
      />
    </>
  );
}

export function PenBar({ bar }: { bar: BarContext }): ReactElement {
  const { editor, restyler } = bar;
  const o = bar.state.options;
  const kind = o.penKind;
  const pick = (color: string): void => {
    const mark = editor.selected();
    if (kind === 'pen') {
      editor.setOptions({ penColor: color });
      if (mark?.kind === 'pen' && !mark.highlight) restyler.restylePen({ color });
      return;
    }
    editor.setOptions({ highlightColor: color });
    if (kind === 'highlight' && mark?.kind === 'pen' && mark.highlight) restyler.restylePen({ color });
    if (kind === 'box') restyler.restyleShape({ color });
  };
  return (
    <>
      <BarMenu
        bar={bar}
        pickCloses
        name="pen"
        label={captureText('pen.type')}
        entries={valueLists.pen}
        value={kind}
        need={190}
        labelOnly
        onPick={(next: PenKind) => restyler.setPenKind(next)}
      />
      {kind === 'pen' ? (
        <LineStylePicker
          bar={bar}
          value={o.penLine}
          onPick={(line) => {
            editor.setOptions({ penLine: line });
            const mark = editor.selected();
            if (mark?.kind === 'pen' && !mark.highlight) restyler.restylePen({ line });
          }}
        />
      ) : null}
      <Gap />
      <ColorGroup
        colors={kind === 'pen' ? palettes.main : palettes.highlighter}
        selected={kind === 'pen' ? o.penColor : o.highlightColor}
        judgedAgainst={kind === 'box' ? palettes.main : undefined}
        onPick={pick}
      />
      <Gap />
      <Thickness bar={bar} disabled={kind === 'box'} />
      {kind !== 'pen' ? (
        <BarMenu
          bar={bar}
          name="blend"
          label={captureText('blend.label')}
          entries={valueLists.blend}
          value={o.blend}
          need={170}
          onPick={(blend) => {
            editor.setOptions({ blend });
            const mark = editor.selected();
            if (kind === 'highlight' && mark?.kind === 'pen' && mark.highlight) restyler.restylePen({ blend });
            if (kind === 'box') restyler.restyleShape({ fill: blend });
          }}
          sample={(blend) => <FillChip fill={blend} color={o.highlightColor} />}
        />
      ) : null}
    </>
  );
}

export function EraseBar({ bar }: { bar: BarContext }): ReactElement {
  const { editor, restyler } = bar;
  const o = bar.state.options;
  const brush = o.eraseShape === 'brush';
  return (
    <>
      <IconButton icon="rect" label={captureText('shape.rect')} pressed={!brush} onClick={() => editor.setOptions({ eraseShape: 'rect' })} />
      <IconButton icon="brush" label={captureText('shape.brush')} pressed={brush} onClick={() => editor.setOptions({ eraseShape: 'brush' })} />
      <Gap />
      <RangeControl
        label={captureText('menu.width')}
        numberLabel={captureText('menu.width.px')}
        min={1}
        max={50}
        value={o.eraseSize}
        disabled={!brush}
        onRange={(value) => editor.setOptions({ eraseSize: normalizeBrush(value) })}
        onNumber={(value) => editor.setOptions({ eraseSize: normalizeBrush(value) })}
        onWheel={brush ? (step) => editor.setOptions({ eraseSize: normalizeBrush(o.eraseSize + step) }) : undefined}
      />
      {bar.recording ? null : (
        <label className="check" title={captureText('menu.original.title')}>
          <input type="checkbox" checked={o.eraseOriginal} onChange={(event) => editor.setOptions({ eraseOriginal: event.target.checked })} />
          <span>{captureText('menu.original')}</span>
        </label>
      )}
      <Gap />
      <button type="button" className="word danger" title={captureText('menu.erase.all.title')} onClick={() => restyler.eraseAll()}>
        {captureText('menu.erase.all')}
      </button>
    </>
  );
}

export function LineBar({ bar }: { bar: BarContext }): ReactElement {
  const { editor, restyler } = bar;
  const o = bar.state.options;
  const head = (which: 'start' | 'end'): ReactElement => {
    const menu = which === 'start' ? 'head' : 'tail';
    const label = captureText(which === 'start' ? 'head.start' : 'head.end');
    const value = which === 'start' ? o.startHead : o.endHead;
    const entry = valueLists.head.find((item) => item.id === value);
    return (
      <BarMenu
        bar={bar}
        name={menu}
        label={label}
        entries={valueLists.head}
        value={value}
        need={310}
        title={`${label}: ${entry ? captureText(entry.label) : ''}`}
        onPick={(next: HeadKind) => {
          editor.setOptions(which === 'start' ? { startHead: next } : { endHead: next });
          restyler.restyleLine(which === 'start' ? { startHead: next } : { endHead: next });
        }}
        sample={(id) => <HeadSample head={id} start={which === 'start'} />}
      />
    );
  };
  return (
    <>
      <OptionMenu bar={bar} option="lineMode" name="mode" label={captureText('menu.type')} entries={valueLists.mode} need={190} />
      <LineStylePicker
        bar={bar}
        value={o.lineStyle}
        onPick={(line) => {
          editor.setOptions({ lineStyle: line });
          restyler.restyleLine({ line });
        }}
      />
      <button
        type="button"
        className="switch"
        role="switch"
        aria-checked={o.arrow}
        aria-label={captureText('head.switch')}
        title={captureText('head.switch')}
        onClick={() => {
          const arrow = !o.arrow;
          editor.setOptions({ arrow });
          editor.setOpenMenu(null);
          restyler.restyleLine({ arrow });
        }}
      >
        <span className="knob" />
      </button>
      {o.arrow ? (
        <>
          {head('start')}
          {head('end')}
        </>
      ) : null}
      <Gap />
      <OptionColors bar={bar} option="penColor" colors={palettes.main} restyle={(color) => restyler.restyleLine({ color })} />
      <Gap />
      <Thickness bar={bar} />
    </>
  );
}
