// The report as the frame shows it: the contents controls named in the reader's language, and
// the frame script appended to its body.
import frameScriptSource from './frameScript.js?raw';

// The label as a script literal: "<" escaped so no text can close the script element.
function scriptLiteral(text: string): string {
  return JSON.stringify(text).replace(/</g, '\\u003c');
}

export function frameScript(contentsLabel: string): string {
  return frameScriptSource.replace('__CONTENTS_LABEL__', () => scriptLiteral(contentsLabel));
}

export function prepareReportDocument(html: string, contentsLabel: string): string {
  const document = new DOMParser().parseFromString(html, 'text/html');
  const root = document.documentElement;
  if (root.hasAttribute('data-template-version')) {
    for (const button of document.querySelectorAll('button.cv-reader-toc.reader-toc')) {
      button.textContent = contentsLabel;
    }
    for (const nav of document.querySelectorAll('nav.anchors.report-toc')) {
      nav.setAttribute('aria-label', contentsLabel);
    }
  }
  const script = document.createElement('script');
  script.dataset.corvelPreview = 'anchors';
  script.textContent = frameScript(contentsLabel);
  document.body.append(script);
  return `<!DOCTYPE html>\n${root.outerHTML}`;
}
