// The notice window's view: a title, a text and one to three buttons chosen by the notice's kind. The
// host stores the notice before any window work, so the view asks for it when it starts and then
// follows the "notice-updated" events. The buttons send their command and do not wait for it.

import { useEffect, useState, type ReactElement } from 'react';
import { inHost, invoke, useHostEvent } from '../../runtime/bridge';
import { decodeMessage } from '../../runtime/i18n';
import { useLanguage } from '../../runtime/language';
import { readNotice, type HostNotice } from './messageCommands';
import { noticeErrorMessage, noticeText } from './messageTexts';
import './messages.css';

type NoticeCommand = 'open_screen_settings' | 'begin_capture' | 'dismiss_notice' | 'open_rescued_folder';

interface NoticeButton {
  key: string;
  command: NoticeCommand;
  primary: boolean;
  /** The button's work is all the notice asked for: it goes once the command is sent. */
  closes?: boolean;
}

interface NoticeContent {
  title: string;
  body: string;
  detail: string;
  buttons: NoticeButton[];
}

const closeButton = (primary: boolean): NoticeButton => ({ key: 'close', command: 'dismiss_notice', primary });

function noticeContent(notice: HostNotice | null): NoticeContent {
  switch (notice?.kind) {
    case 'permission':
      return {
        title: noticeText('permission.title'),
        body: noticeText('permission.body'),
        detail: '',
        buttons: [
          { key: 'permission.openSettings', command: 'open_screen_settings', primary: true },
          { key: 'permission.retry', command: 'begin_capture', primary: false },
          closeButton(false),
        ],
      };
    case 'allowed':
      return {
        title: noticeText('allowed.title'),
        body: noticeText('allowed.body'),
        detail: '',
        buttons: [{ key: 'permission.retry', command: 'begin_capture', primary: true }, closeButton(false)],
      };
    case 'secure':
      return {
        title: noticeText('secure.title'),
        body: noticeText('secure.body'),
        detail: '',
        buttons: [{ key: 'secure.ok', command: 'dismiss_notice', primary: true }],
      };
    case 'rescued': {
      // The host's message names the file; the folder comes as its detail line.
      const message = decodeMessage(notice.message) ?? { text: notice.message, detail: '' };
      return {
        title: noticeText('rescued.title'),
        body: message.text,
        detail: message.detail,
        buttons: [{ key: 'rescued.open', command: 'open_rescued_folder', primary: true, closes: true }, closeButton(false)],
      };
    }
    default: {
      const message = noticeErrorMessage(notice?.message ?? '');
      return { title: noticeText('error.title'), body: message.text, detail: message.detail, buttons: [closeButton(true)] };
    }
  }
}

function send(command: NoticeCommand): void {
  if (!inHost()) return;
  invoke(command).catch((error: unknown) => console.warn(`[notice] ${command} failed`, error));
}

export function NoticeView(): ReactElement {
  useLanguage();
  const [notice, setNotice] = useState<HostNotice | null>(null);

  useEffect(() => {
    if (!inHost()) return undefined;
    let active = true;
    invoke('current_notice').then(
      (reply) => {
        if (active) setNotice(readNotice(reply));
      },
      () => undefined,
    );
    return () => {
      active = false;
    };
  }, []);
  useHostEvent('notice-updated', (event) => setNotice(readNotice(event.payload)));

  const content = noticeContent(notice);
  return (
    <main className="notice">
      <h1>{content.title}</h1>
      <p>{content.body}</p>
      {content.detail !== '' && <p className="detail">{content.detail}</p>}
      <div className="actions">
        {content.buttons.map((button) => (
          <button
            key={button.key}
            type="button"
            className={button.primary ? 'primary' : 'secondary'}
            onClick={() => {
              send(button.command);
              if (button.closes) send('dismiss_notice');
            }}
          >
            {noticeText(button.key)}
          </button>
        ))}
      </div>
    </main>
  );
}
