// The user guide window: a header with a close button, a rail of sections that follows the scroll
// position, and the text of every section.

import { useCallback, useEffect, useRef, useState, type MouseEvent, type ReactElement } from 'react';
import { currentWindow, inHost, useHostEvent } from '../../runtime/bridge';
import { reportViewReady } from '../../runtime/viewReady';
import { useMissingTray } from './useMissingTray';
import { useLanguage } from '../../runtime/language';
import { active_section, guideContentFor, type GuideSection } from './guideContent';
import './docs.css';

// How far below the text area's top padding a section's top may sit and still count as reached.
const REACHED_SLACK = 4;

function paddingTop(element: HTMLElement): number {
  return parseFloat(getComputedStyle(element).paddingTop) || 0;
}

function sectionTops(area: HTMLElement, sections: readonly GuideSection[]): { id: string; top: number }[] {
  return sections.map((section) => {
    const element = area.querySelector<HTMLElement>(`#guide-${section.id}`);
    return { id: section.id, top: element ? element.getBoundingClientRect().top : Number.POSITIVE_INFINITY };
  });
}

function hideGuide(): void {
  if (inHost()) void currentWindow.hide().catch(() => undefined);
}

function GuideText({ sections }: { sections: readonly GuideSection[] }): ReactElement {
  return (
    <>
      {sections.map((section) => (
        <section key={section.id} id={`guide-${section.id}`} className="guide-section">
          <h2>{section.title}</h2>
          {section.paragraphs.map((paragraph, index) => (
            <p key={index}>{paragraph}</p>
          ))}
          {section.steps && (
            <ul>
              {section.steps.map((step, index) => (
                <li key={index}>{step}</li>
              ))}
            </ul>
          )}
        </section>
      ))}
    </>
  );
}

export function UserGuideView(): ReactElement {
  const language = useLanguage();
  const content = guideContentFor(language);
  const missingTray = useMissingTray();
  const first = content.sections[0]?.id ?? '';
  const [active, setActive] = useState(first);
  const area = useRef<HTMLDivElement>(null);

  const follow = useCallback(() => {
    const element = area.current;
    if (!element) return;
    const limit = element.getBoundingClientRect().top + paddingTop(element) + REACHED_SLACK;
    setActive(active_section(sectionTops(element, content.sections), limit) ?? first);
  }, [content, first]);

  const jump = (id: string): void => {
    const element = area.current;
    const target = element?.querySelector<HTMLElement>(`#guide-${id}`);
    if (!element || !target) return;
    const contentTop = element.getBoundingClientRect().top + paddingTop(element);
    element.scrollTop += target.getBoundingClientRect().top - contentTop;
    setActive(id);
  };

  // Ready at the first render, and again after each reset: the host shows a hidden guide only then, so
  // it does not first show the place it was left at.
  const [resets, setResets] = useState(0);
  useHostEvent('guide-reset', () => {
    if (area.current) area.current.scrollTop = 0;
    setActive(first);
    setResets((n) => n + 1);
  });
  useEffect(reportViewReady, [resets]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent): void => {
      if (event.key === 'Escape') hideGuide();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const drag = (event: MouseEvent): void => {
    if (inHost() && event.button === 0 && event.target === event.currentTarget) {
      void currentWindow.startDragging().catch(() => undefined);
    }
  };
  return (
    <div className={`guide-view${language === 'zh-CN' ? ' guide-zh' : ''}`}>
      <header className="guide-header" onMouseDown={drag}>
        <span onMouseDown={drag}>{content.header}</span>
        <button type="button" className="guide-close" aria-label={content.closeLabel} onClick={hideGuide}>
          ×
        </button>
      </header>
      <div className="guide-body">
        <nav className="guide-rail">
          {content.sections.map((section) => (
            <button
              key={section.id}
              type="button"
              className={`guide-rail-item${section.id === active ? ' on' : ''}`}
              aria-current={section.id === active ? 'true' : undefined}
              onClick={() => jump(section.id)}
            >
              {section.title}
            </button>
          ))}
        </nav>
        <div ref={area} className="guide-text" onScroll={follow}>
          {missingTray && (
            <p className="guide-note">
              {missingTray.settingsKeys === null
                ? content.noTrayUnbound
                : content.noTray.replace('{keys}', missingTray.settingsKeys)}
            </p>
          )}
          <GuideText sections={content.sections} />
        </div>
      </div>
    </div>
  );
}
