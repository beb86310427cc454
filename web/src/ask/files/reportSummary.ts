// A report's heading and summary, read from its HTML by the parser only: the report is never
// put into our page.
export interface ReportSummary {
  title: string;
  summary: string;
}

const SUMMARY_LENGTH = 240;

export function summarizeReport(html: string, fallbackTitle: string): ReportSummary {
  const document = new DOMParser().parseFromString(html, 'text/html');
  const text = (node: Element | null | undefined) => (node?.textContent ?? '').replace(/\s+/g, ' ').trim();
  const title = text(document.querySelector('h1')) || text(document.querySelector('title')) || fallbackTitle;
  let summary = text(document.querySelector('p'));
  if (summary.length > SUMMARY_LENGTH) {
    summary = `${summary.slice(0, SUMMARY_LENGTH - 1)}…`;
  }
  return { title, summary };
}

// The report window's file name: the display name without ".htm" or ".html", then ".html".
export function reportFileName(displayName: string): string {
  return `${displayName.replace(/\.html?$/i, '')}.html`;
}
