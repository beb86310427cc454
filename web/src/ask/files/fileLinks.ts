// The assistant's file links in an answer: markdown links whose target is a file download path.
import { DOWNLOAD_PATH } from '../api';

export interface FileLink {
  label: string;
  path: string;
}

const MARKDOWN_LINK = /\[([^\]\n]*)\]\(([^)\s]+)\)/g;

export function fileLinksOf(content: string): FileLink[] {
  const seen = new Set<string>();
  const links: FileLink[] = [];
  for (const [, label, path] of content.matchAll(MARKDOWN_LINK)) {
    if (DOWNLOAD_PATH.test(path) && !seen.has(path)) {
      seen.add(path);
      links.push({ label, path });
    }
  }
  return links;
}
