// Turning a key press into the combination text the host registers: held modifiers in a fixed order,
// then the key's name. Modifiers alone and keys without a name give nothing.

const namedKeys: Readonly<Record<string, string>> = {
  Space: 'Space', Tab: 'Tab', Enter: 'Enter', NumpadEnter: 'NUMENTER', Backspace: 'Backspace', Delete: 'Delete',
  Insert: 'Insert', Home: 'Home', End: 'End', PageUp: 'PageUp', PageDown: 'PageDown', ArrowUp: 'UP',
  ArrowDown: 'DOWN', ArrowLeft: 'LEFT', ArrowRight: 'RIGHT', Minus: '-', Equal: '=', BracketLeft: '[',
  BracketRight: ']', Backslash: '\\', Semicolon: ';', Quote: "'", Comma: ',', Period: '.', Slash: '/',
  Backquote: '`', NumpadAdd: 'NUMADD', NumpadSubtract: 'NUMSUBTRACT', NumpadMultiply: 'NUMMULTIPLY',
  NumpadDivide: 'NUMDIVIDE', NumpadDecimal: 'NUMDECIMAL', NumpadEqual: 'NUMEQUAL',
};

export function keyName(code: string): string | undefined {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  m = /^Numpad([0-9])$/.exec(code);
  if (m) return `NUM${m[1]}`;
  m = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (m) return code;
  return Object.hasOwn(namedKeys, code) ? namedKeys[code] : undefined;
}



export interface KeyPress {
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function buildCombination(event: KeyPress): string | null {
  if (/^(Meta|Control|Alt|Shift)(Left|Right)$/.test(event.code)) return null;
  const name = keyName(event.code);
  if (name === undefined) return null;
  const modifiers: string[] = [];
  if (event.metaKey) modifiers.push('Cmd');
  if (event.ctrlKey) modifiers.push('Ctrl');
  if (event.altKey) modifiers.push('Alt');
  if (event.shiftKey) modifiers.push('Shift');
  if (modifiers.length === 0) return null;
  return [...modifiers, name].join('+');
}
