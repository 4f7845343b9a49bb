// The "documents" and "doc" namespaces: document names and the document window's own texts.

import { namespaceText, registerTexts } from '../../runtime/i18n';

export const documentsTextsEn = {
  'user-agreement': 'User Agreement',
  'privacy-policy': 'Privacy Policy',
  'third-party-licenses': 'Third-party licenses',
  openFailed: 'Could not open the document window.',
} as const;

export const documentsTextsZh: Record<keyof typeof documentsTextsEn, string> = {
  'user-agreement': '用户协议',
  'privacy-policy': '隐私政策',
  'third-party-licenses': '第三方许可',
  openFailed: '没能打开文档窗口。',
};

export const docTextsEn = {
  back: 'Back to {source}',
  close: 'Close document',
  notReady: 'This document is not available yet.',
  loading: 'Loading…',
  meta: 'Version {version} · Effective {effective}',
  'source.onboarding': 'Welcome Tour',
  'source.settings': 'About',
  empty: '—',
} as const;

export const docTextsZh: Record<keyof typeof docTextsEn, string> = {
  back: '返回{source}',
  close: '关闭文档',
  notReady: '这份文档暂不可用。',
  loading: '正在载入…',
  meta: '版本 {version} · 生效 {effective}',
  'source.onboarding': '欢迎引导',
  'source.settings': '关于',
  empty: '—',
};

registerTexts('documents', { en: documentsTextsEn, 'zh-CN': documentsTextsZh });
registerTexts('doc', { en: docTextsEn, 'zh-CN': docTextsZh });

export const documentsText = namespaceText('documents');
export const docText = namespaceText('doc');
