// The families of the mark fonts. Each stack names the Noto and DejaVu
// families this system installs before its generic family, as the page's base
// style does, so a text mark rasterises the same on every Linux desktop in
// either language.

import type { Language } from '../../../runtime/i18n';

interface FontStacks {
  en: string;
  zh: string;
}

const notoSans = `"Noto Sans", "DejaVu Sans"`;
const cjkSans = `"Noto Sans CJK SC", "DejaVu Sans"`;
const cjkSerif = `"Noto Serif CJK SC", "DejaVu Serif"`;

const stacks: Readonly<Record<string, FontStacks>> = {
  sans: {
    en: `Inter, -apple-system, "Segoe UI", ${notoSans}, sans-serif`,
    zh: `"PingFang SC", "Microsoft YaHei UI", "Noto Sans SC", ${cjkSans}, system-ui, sans-serif`,
  },
  serif: {
    en: `Georgia, "Times New Roman", "Source Serif 4", "Noto Serif", "DejaVu Serif", serif`,
    zh: `"Songti SC", "SimSun", "Noto Serif SC", ${cjkSerif}, serif`,
  },
  mono: {
    en: `Menlo, "Consolas", "JetBrains Mono", "Noto Sans Mono", "DejaVu Sans Mono", monospace`,
    zh: `Menlo, "Consolas", "Noto Sans Mono CJK SC", "DejaVu Sans Mono", monospace`,
  },
  song: {
    en: `"Songti SC", "STSong", "SimSun", "Noto Serif SC", ${cjkSerif}, serif`,
    zh: `"Songti SC", "STSong", "SimSun", "Noto Serif SC", ${cjkSerif}, serif`,
  },
  kai: {
    en: `"Kaiti SC", "KaiTi", "STKaiti", "LXGW WenKai", ${cjkSerif}, serif`,
    zh: `"Kaiti SC", "KaiTi", "STKaiti", "LXGW WenKai", ${cjkSerif}, serif`,
  },
};

/** The CSS family of a font id; an unknown id is the sans family. */
export function fontFamily(font: string, language: Language): string {
  const stack = stacks[font] ?? stacks.sans!;
  return language === 'zh-CN' ? stack.zh : stack.en;
}

/** The interface's sans family, which step badges and callouts use. */
export function interfaceFamily(language: Language): string {
  return fontFamily('sans', language);
}

export function cssFont(size: number, family: string, bold: boolean, italic = false): string {
  return `${italic ? 'italic ' : ''}${bold ? '700 ' : '400 '}${size}px ${family}`;
}
